# Allocation failures injected by a replaced allocator (see
# alloc_failures.cpp).  The sanitizers bring an allocator of their own, so the
# program exists only in ordinary builds.
if(NOT VORNA_SANITIZE)
  add_executable(vorna_alloc_failures alloc_failures.cpp)
  target_link_libraries(vorna_alloc_failures PRIVATE vorna_test_support GTest::gtest_main)
  gtest_discover_tests(vorna_alloc_failures DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
