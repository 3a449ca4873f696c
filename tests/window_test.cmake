# The window front end under a virtual X display; included from
# tests/CMakeLists.txt. Only a build with the window has one to test.
if(BOBBLEKIN_WINDOW)
  add_test(NAME window_under_xvfb COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window_test.sh $<TARGET_FILE:bobblekin>)
  set_tests_properties(window_under_xvfb PROPERTIES TIMEOUT 300)
  add_test(NAME window_goes_on_under_xvfb
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window_going_on_test.sh $<TARGET_FILE:bobblekin>)
  set_tests_properties(window_goes_on_under_xvfb PROPERTIES TIMEOUT 300)
  # Two minutes of a toddler's keys on the locked window, beside the rest.
  add_test(NAME window_child_lock COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window_child_lock_test.sh
                                          $<TARGET_FILE:bobblekin>)
  set_tests_properties(window_child_lock PROPERTIES TIMEOUT 400)
  # A key just after the card rested, through a sound server of its own.
  add_test(NAME window_through_a_sound_server
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window_sound_server_test.sh $<TARGET_FILE:bobblekin>)
  set_tests_properties(window_through_a_sound_server PROPERTIES TIMEOUT 300)
endif()

# The window's parts that need no display: how it takes keys (the key
# table through the window's way in, beside the page's), and the sound
# card as the real-time core drives it, on SDL's dummy audio driver.
if(BOBBLEKIN_WINDOW)
  add_executable(window_unit_tests ${CMAKE_CURRENT_SOURCE_DIR}/window/typed_keys_test.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/window/window_audio_test.cpp
                                   ${CMAKE_SOURCE_DIR}/host/window/window_keys.cpp
                                   ${CMAKE_SOURCE_DIR}/host/window/window_audio.cpp)
  target_link_libraries(window_unit_tests PRIVATE bobblekin_host SDL2::SDL2 GTest::gtest GTest::gtest_main)
  gtest_discover_tests(window_unit_tests DISCOVERY_TIMEOUT 60)
endif()

# The window's captures, volume and messages, how a message is broken into
# lines over the picture, and the child lock's decisions, built without SDL:
# they need neither a display nor a sound card.
add_executable(window_captures_tests ${CMAKE_CURRENT_SOURCE_DIR}/window/captures_test.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/window/child_lock_test.cpp
                                     ${CMAKE_SOURCE_DIR}/host/window/child_lock.cpp
                                     ${CMAKE_SOURCE_DIR}/host/window/window_captures.cpp
                                     ${CMAKE_SOURCE_DIR}/host/window/window_messages.cpp
                                     ${CMAKE_SOURCE_DIR}/host/window/window_overlay.cpp
                                     ${CMAKE_SOURCE_DIR}/host/window/window_volume.cpp)
target_link_libraries(window_captures_tests PRIVATE bobblekin_host GTest::gtest GTest::gtest_main)
gtest_discover_tests(window_captures_tests DISCOVERY_TIMEOUT 60)
