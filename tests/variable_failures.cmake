# Variable creation while the name index cannot be allocated (see
# variable_failures.cpp): its own program, since it replaces malloc; not with
# the sanitizers, whose allocator cannot be replaced this way.
if(NOT VORNA_SANITIZE)
  add_executable(vorna_variable_failures variable_failures.cpp)
  target_link_libraries(vorna_variable_failures PRIVATE vorna_test_support GTest::gtest_main)
  # g++ 12's false -Wrestrict on std::string concatenation, as for vorna_tests.
  target_compile_options(vorna_variable_failures PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  gtest_discover_tests(vorna_variable_failures DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
