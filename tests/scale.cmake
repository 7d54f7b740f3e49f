# The C++ layer at scale: a million handles, 10^5 variables, a file of a
# million nodes, automatic reordering over 4 * 10^5 variables, twelve queens
# (tests/scale/test_*.cpp).  CTest label "scale": `ctest -L scale` runs
# them alone, `ctest -LE scale` without them (the sanitizer build of CI).
# A program of its own, so that the valgrind step, which runs vorna_tests,
# does not run them.
file(GLOB VORNA_SCALE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scale/test_*.cpp)
add_executable(vorna_scale_tests ${VORNA_SCALE_TEST_SOURCES})
target_link_libraries(vorna_scale_tests PRIVATE vorna_test_support GTest::gtest_main)
target_include_directories(vorna_scale_tests PRIVATE ${PROJECT_SOURCE_DIR}/examples)  # the queens builder
target_compile_options(vorna_scale_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
gtest_discover_tests(vorna_scale_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS scale TIMEOUT 900)
