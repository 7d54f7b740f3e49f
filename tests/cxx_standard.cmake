# vorna.hpp under C++14 stops at its own #error, which names the standard it
# needs, instead of failing somewhere inside std::optional.
add_test(NAME contract.cxx14_header
  COMMAND ${CMAKE_CXX_COMPILER} -std=c++14 -fsyntax-only -I${PROJECT_SOURCE_DIR}/include
          -x c++ ${CMAKE_CURRENT_SOURCE_DIR}/install/installed_client_cpp.cpp)
set_tests_properties(contract.cxx14_header PROPERTIES
  PASS_REGULAR_EXPRESSION "vorna.hpp needs C\\+\\+17 or later")
