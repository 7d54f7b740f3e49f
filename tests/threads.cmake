# Threads (tests/threads/): one thread at a time in a session, and sessions
# of their own in threads at once.  Built with VORNA_DEBUG, in which an
# operation started while another thread runs one of the same session
# throws std::logic_error.  .ci/steps/ builds this program alone with
# ThreadSanitizer as well.
file(GLOB VORNA_THREAD_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/threads/test_*.cpp)
add_executable(vorna_thread_tests ${VORNA_THREAD_TEST_SOURCES})
target_compile_definitions(vorna_thread_tests PRIVATE VORNA_DEBUG)
target_link_libraries(vorna_thread_tests PRIVATE vorna_test_support GTest::gtest_main Threads::Threads)
target_compile_options(vorna_thread_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
gtest_discover_tests(vorna_thread_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
