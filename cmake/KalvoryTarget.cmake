# kalvory_options: the one INTERFACE target that carries the shared compile settings.
add_library(kalvory_options INTERFACE)
target_compile_features(kalvory_options INTERFACE cxx_std_20)
# The warnings every C++ file is held to (the Windows-only sources' syntax check uses them too).
set(KALVORY_WARNINGS
  -Wall -Wextra -Wpedantic
  -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor -Wcast-qual)
target_compile_options(kalvory_options INTERFACE ${KALVORY_WARNINGS})
if(KALVORY_WERROR OR DEFINED ENV{CI})
  target_compile_options(kalvory_options INTERFACE -Werror)
endif()
target_compile_definitions(kalvory_options INTERFACE
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  BOOST_JSON_NO_LIB)

# KALVORY_ASSERTIONS: the standard library's bounds and precondition checks and Q_ASSERT kept in a
# release build. The test command turns it on, so the code under test (and the executable the
# whole-app tests run) stops at the first broken precondition instead of reading past an end;
# shipped builds leave it off, where an assertion would close the counter mid-sale.
option(KALVORY_ASSERTIONS "Keep library and Qt assertions in every target" OFF)
if(KALVORY_ASSERTIONS)
  target_compile_definitions(kalvory_options INTERFACE _GLIBCXX_ASSERTIONS QT_FORCE_ASSERTS)
endif()

# kalvory_library(NAME DIR [DEPS ...]): one static library per source folder, sources globbed so
# that adding a file needs no CMake edit.
function(kalvory_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER _sources EXCLUDE REGEX "_win\\.cpp$")
  if(NOT _sources)
    # A layer that has no code yet still builds, so the layers above can link it.
    set(_placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_placeholder.cpp)
    file(WRITE ${_placeholder} "namespace { [[maybe_unused]] int placeholder; }\n")
    set(_sources ${_placeholder})
  endif()
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC kalvory_options ${ARG_DEPS})
endfunction()

# KALVORY_SANITIZE: a comma-separated list of sanitizers (for example "address,undefined") compiled
# into every target of the build, libraries, tools and tests alike. Use it in a build folder of its
# own; scripts/test --sanitize does.
set(KALVORY_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")
if(KALVORY_SANITIZE)
  add_compile_options(-fsanitize=${KALVORY_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${KALVORY_SANITIZE})
endif()
