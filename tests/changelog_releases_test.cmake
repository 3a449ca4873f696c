# The software centres' list of releases as share/changelog_releases.cmake
# makes it from a changelog: newest first; the version without its epoch or
# Debian revision; the date of each entry's closing line; one item as a
# paragraph, several as a list, an item's lines joined; what XML would take
# for markup escaped; a semicolon and a bracket kept as written.
#
#   cmake -DSOURCE=<tree> -DWORK=<folder> -P changelog_releases_test.cmake
include(${SOURCE}/share/changelog_releases.cmake)
# Run again by itself with -DREAD=<changelog>: reads that one and no more.
if(DEFINED READ)
  changelog_releases(${READ} got)
  return()
endif()
set(changelog ${WORK}/changelog_releases_test.changelog)
file(WRITE ${changelog} [==[
bobblekin (1:0.2.0-3) unstable; urgency=medium

  [ Someone ]
  * Faces & hair: six more <eyes>; and a
    longer tune [PCjr].
  * A second item.

 -- The bobblekin developers <maintainer@bobblekin.invalid>  Sat, 2 Jan 2027 09:30:00 +0000

bobblekin (0.1.0) unstable; urgency=medium

  * The first release.

 -- The bobblekin developers <maintainer@bobblekin.invalid>  Thu, 24 Dec 2026 12:00:00 +0000
]==])
changelog_releases(${changelog} got)
set(want [==[
    <release version="0.2.0" date="2027-01-02">
      <description>
        <ul>
          <li>Faces &amp; hair: six more &lt;eyes&gt;; and a longer tune [PCjr].</li>
          <li>A second item.</li>
        </ul>
      </description>
    </release>
    <release version="0.1.0" date="2026-12-24">
      <description>
        <p>The first release.</p>
      </description>
    </release>
]==])
if(NOT got STREQUAL want)
  message(FATAL_ERROR "changelog_releases made:\n${got}\nnot:\n${want}")
endif()

# A changelog that cannot be read stops the build, naming the file and why.
set(bad_entries
    "bobblekin (0.1.0) unstable\n\n  * Notes.\n\n -- Someone <a@b.invalid>  24 Dec 2026\n|cannot read the date"
    "bobblekin (0.1.0) unstable\n\n  * Notes.\n\n -- Someone <a@b.invalid>  Thu, 24 Dez 2026 12:00:00 +0000\n|the month"
    "bobblekin (0.1.0) unstable\n\n -- Someone <a@b.invalid>  Thu, 24 Dec 2026 12:00:00 +0000\n|the notes"
    "bobblekin (0.1.0) unstable\n\n  * Notes.\n|has no closing line")
foreach(entry IN LISTS bad_entries)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 text)
  list(GET entry 1 why)
  file(WRITE ${changelog} "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE} -DREAD=${changelog} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status ERROR_VARIABLE error)
  # CMake wraps the message's lines.
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  if(status EQUAL 0 OR NOT error MATCHES "changelog_releases_test.changelog: .*${why}")
    message(FATAL_ERROR "a changelog of\n${text}\nwas not refused for '${why}' (status ${status}): ${error}")
  endif()
endforeach()
message(STATUS "changelog_releases: all passed")
