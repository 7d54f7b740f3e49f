# python_calls: the C++ layer's time for the calls bench/python_calls.py
# times through the Python package (Google Benchmark; built only when the
# benchmark package is found).
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(python_calls ${CMAKE_CURRENT_LIST_DIR}/python_calls.cpp)
  target_link_libraries(python_calls PRIVATE vorna benchmark::benchmark)
endif()
