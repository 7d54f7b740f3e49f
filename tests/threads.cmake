# One thread at a time: the test program built with VORNA_DEBUG, in which an
# operation started while another thread runs one of the same session
# throws std::logic_error (tests/threads/).
add_executable(vorna_thread_tests threads/test_threads.cpp)
target_compile_definitions(vorna_thread_tests PRIVATE VORNA_DEBUG)
target_link_libraries(vorna_thread_tests PRIVATE vorna_test_support GTest::gtest_main Threads::Threads)
target_compile_options(vorna_thread_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
gtest_discover_tests(vorna_thread_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
