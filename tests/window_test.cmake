# The window front end under a virtual X display; included from
# tests/CMakeLists.txt. Only a build with the window has one to test.
if(BOBBLEKIN_WINDOW)
  add_test(NAME window_under_xvfb COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/window_test.sh $<TARGET_FILE:bobblekin>)
  set_tests_properties(window_under_xvfb PROPERTIES TIMEOUT 300)
endif()
