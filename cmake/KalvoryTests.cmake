# Shared helpers (fixtures) live in tests/support and build into one small library.
file(GLOB _support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp ${PROJECT_SOURCE_DIR}/tests/support/*.h)
if(NOT TARGET kalvory_demo_erp)
  # Without the demo server the fixture that runs it is left out, and so are the tests using it.
  list(FILTER _support EXCLUDE REGEX "/DemoErpFixture\\.(cpp|h)$")
endif()
if(NOT TARGET kalvory_demo_erp OR WIN32)
  # The whole-app harness drives an X display through xdotool: Linux only (the Windows build's
  # whole-app run is packaging/windows/wine_whole_app.py).
  list(FILTER _support EXCLUDE REGEX "/AppHarness\\.(cpp|h)$")
endif()
if(WIN32)
  # Two screens out of one Xvfb display, split by xrandr: Linux only.
  list(FILTER _support EXCLUDE REGEX "/VirtualScreens\\.(cpp|h)$")
endif()
add_library(kalvory_test_support STATIC ${_support} ${PROJECT_SOURCE_DIR}/tests/support/empty.cpp)
target_include_directories(kalvory_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(kalvory_test_support PUBLIC kalvory_options Qt6::Test Qt6::Core Qt6::Network Boost::json Boost::headers)
# The demo ERP server runs inside network, controller and whole-app tests (DemoErpFixture).
if(TARGET kalvory_demo_erp)
  target_link_libraries(kalvory_test_support PUBLIC kalvory_demo_erp)
else()
  target_link_libraries(kalvory_test_support PUBLIC kalvory_catalogue) # the seeded demo data alone
endif()

# kalvory_test_folder(FOLDER LIB): one test executable per tst_*.cpp in tests/FOLDER.
function(kalvory_test_folder folder lib)
  set(_dir ${PROJECT_SOURCE_DIR}/tests/${folder})
  file(GLOB _tests CONFIGURE_DEPENDS ${_dir}/tst_*.cpp)
  foreach(_src IN LISTS _tests)
    get_filename_component(_name ${_src} NAME_WE)
    file(READ ${_src} _text)
    if(NOT TARGET kalvory_demo_erp AND _text MATCHES "support/(DemoErpFixture|AppHarness)\\.h")
      continue()
    endif()
    if(WIN32 AND _text MATCHES "support/(AppHarness|VirtualScreens)\\.h")
      continue()
    endif()
    if(WIN32 AND _text MATCHES "#include <cups/")
      continue() # talks to CUPS itself; tst_spooler_win is its Windows counterpart
    endif()
    if(NOT ZXING_FOUND AND CMAKE_CROSSCOMPILING AND _text MATCHES "#include <ZXing/")
      continue() # reads the QR codes back with ZXing, which the cross-build does not carry
    endif()
    if(NOT WIN32 AND _name MATCHES "_win$")
      continue() # Windows only, as the library's *_win.cpp files
    endif()
    set(_target ${folder}_${_name})
    add_executable(${_target} ${_src})
    target_link_libraries(${_target} PRIVATE ${lib} kalvory_test_support Qt6::Test)
    target_compile_definitions(${_target} PRIVATE
      KALVORY_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KALVORY_BINARY_DIR="${PROJECT_BINARY_DIR}")
    add_test(NAME ${folder}/${_name} COMMAND ${_target})
    set_tests_properties(${folder}/${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" TIMEOUT 300 LABELS ${folder})
  endforeach()
  if(EXISTS ${_dir}/CMakeLists.txt)
    add_subdirectory(${_dir} ${CMAKE_CURRENT_BINARY_DIR}/${folder}_extra)
  endif()
endfunction()
