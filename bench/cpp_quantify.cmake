# cpp_quantify: the C++ layer's memoised quantifier against the library's
# single-variable Vorna_E and, when it is installed, BuDDy's bdd_exist, on a
# diagram with much sharing above the variable; and the cost of building
# through vorna::Bdd instead of the C calls.  Google Benchmark; built only
# when the benchmark package is found.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(cpp_quantify ${CMAKE_CURRENT_LIST_DIR}/cpp_quantify.cpp)
  target_link_libraries(cpp_quantify PRIVATE vorna benchmark::benchmark)
  # -Wno-restrict: g++ 12 misreads std::string concatenation at -O2.
  target_compile_options(cpp_quantify PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
  find_path(CPP_QUANTIFY_BUDDY_INCLUDE_DIR bdd.h)
  find_library(CPP_QUANTIFY_BUDDY_LIBRARY bdd)
  if(CPP_QUANTIFY_BUDDY_INCLUDE_DIR AND CPP_QUANTIFY_BUDDY_LIBRARY)
    target_compile_definitions(cpp_quantify PRIVATE CPP_QUANTIFY_WITH_BUDDY=1)
    target_include_directories(cpp_quantify PRIVATE ${CPP_QUANTIFY_BUDDY_INCLUDE_DIR})
    target_link_libraries(cpp_quantify PRIVATE ${CPP_QUANTIFY_BUDDY_LIBRARY})
  endif()
endif()
