# KALVORY_VERSION_FULL: the version the program reports and the packages carry. A build of the
# commit tagged v<project version> is that version; any other commit adds how many commits lead to
# it and its hash, e.g. 0.1.0+git142.1a2b3c4d, so two builds of different sources never share a
# version. Read when CMake configures (scripts/package configures afresh every time).
set(KALVORY_VERSION_FULL ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --exact-match --match v${PROJECT_VERSION}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE _tagged OUTPUT_QUIET ERROR_QUIET)
  if(NOT _tagged EQUAL 0)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _count
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _count_ok)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=8 HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _hash
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _hash_ok)
    if(_count_ok EQUAL 0 AND _hash_ok EQUAL 0)
      set(KALVORY_VERSION_FULL "${PROJECT_VERSION}+git${_count}.${_hash}")
    endif()
  endif()
endif()
message(STATUS "KALVORY version ${KALVORY_VERSION_FULL}")
