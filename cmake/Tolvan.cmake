# One static library per folder: every .cpp beside the CMakeLists.txt, and one test
# executable per tests/*Test.cpp, run through CTest.
#
#   tolvan_library(<target> [DEPS <targets...>] [PRIVATE_DEPS <targets...>] [TEST_DEPS <targets...>]
#                  [SERIAL_TESTS <test names...>] [LONG_TESTS <test names...>])
# SERIAL_TESTS name the tests that drive the display's one pointer or keyboard (XTest, xdotool):
# they run alone, so that no other test's window comes up under the pointer. LONG_TESTS name
# tests that are all computation (a model walking thousands of schedules): their time grows
# with the machine's load, so they may take four times as long as others.
function(tolvan_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;SERIAL_TESTS;LONG_TESTS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  set(TOLVAN_SERIAL_TESTS ${ARG_SERIAL_TESTS})
  set(TOLVAN_LONG_TESTS ${ARG_LONG_TESTS})
  tolvan_tests(${target} ${ARG_TEST_DEPS})
endfunction()

# How long one test may take. ThreadSanitizer runs the socket floods and the GL tests several
# times slower, and the whole suite runs with as many jobs as cores beside them.
if(TOLVAN_SANITIZE STREQUAL "thread")
  set(TOLVAN_TEST_TIMEOUT 900)
else()
  set(TOLVAN_TEST_TIMEOUT 300)
endif()

#   tolvan_tests(<library> [extra link targets...])
function(tolvan_tests library)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/*.cpp)
  foreach(test IN LISTS tests)
    get_filename_component(name ${test} NAME_WE)
    set(exe ${library}_${name})
    add_executable(${exe} ${test} ${support})
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    target_link_libraries(${exe} PRIVATE ${library} ${ARGN} tolvan_testing GTest::gtest GTest::gmock)
    target_compile_definitions(${exe} PRIVATE
      TOLVAN_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
      TOLVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set(serial FALSE)
    if(name IN_LIST TOLVAN_SERIAL_TESTS)
      set(serial TRUE)
    endif()
    set(timeout ${TOLVAN_TEST_TIMEOUT})
    if(name IN_LIST TOLVAN_LONG_TESTS)
      math(EXPR timeout "${TOLVAN_TEST_TIMEOUT} * 4")
    endif()
    # One variable only: test discovery writes a list's items as separate words, which would
    # swallow the properties after it.
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${timeout} RUN_SERIAL ${serial} ENVIRONMENT GDK_GL=gles)
  endforeach()
endfunction()

# The bundle's resources of the build: what the app and the tests read as resources.
set(TOLVAN_RESOURCE_DIR ${PROJECT_BINARY_DIR}/resources CACHE INTERNAL "")
file(MAKE_DIRECTORY ${TOLVAN_RESOURCE_DIR})
# What the bundle's information list (app/Info.plist.in) names: the app, its identifier (the
# desktop application id) and, as its version, the project's.
set(TOLVAN_BUNDLE_NAME Tolvan)
set(TOLVAN_BUNDLE_IDENTIFIER org.tolvan.Game)

#   tolvan_benchmark(<name> <source> [link targets...]): a Google Benchmark executable in bin/.
#   Benchmarks are built with everything else and run by hand, never by the tests.
function(tolvan_benchmark name source)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark)
endfunction()
