# memlimit: a session at its memory limit, through the C++ layer alone: a
# generated adder too large for the limit must stop with
# vorna::memory_limit_error, and the same session then builds a smaller one.
add_executable(memlimit ${CMAKE_CURRENT_LIST_DIR}/memlimit.cpp)
target_include_directories(memlimit PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/examples)
target_link_libraries(memlimit PRIVATE vorna)
# -Wno-restrict: g++ 12 misreads std::string concatenation at -O2.
target_compile_options(memlimit PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
