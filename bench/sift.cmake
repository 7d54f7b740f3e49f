# sift: one sifting pass over a circuit's outputs, vorna's engine
# (vorna/sift.hpp, sift-vorna) against BuDDy's bdd_reorder (sift-buddy) when
# it is installed; bench/sift_compare.py runs them side by side.
add_executable(sift-vorna ${CMAKE_CURRENT_LIST_DIR}/sift.cpp)
target_link_libraries(sift-vorna PRIVATE vorna)
set(VORNA_SIFT_PROGRAMS sift-vorna)
if(VORNA_BENCH_BUDDY)
  add_executable(sift-buddy ${CMAKE_CURRENT_LIST_DIR}/sift.cpp)
  target_compile_definitions(sift-buddy PRIVATE SIFT_WITH_BUDDY=1)
  target_include_directories(sift-buddy PRIVATE ${BUDDY_INCLUDE_DIR})
  target_link_libraries(sift-buddy PRIVATE ${BUDDY_LIBRARY})
  list(APPEND VORNA_SIFT_PROGRAMS sift-buddy)
endif()
foreach(program IN LISTS VORNA_SIFT_PROGRAMS)
  target_include_directories(${program} PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/examples)
  target_compile_definitions(${program} PRIVATE
    BENCH_CIRCUITS_DIR="${PROJECT_SOURCE_DIR}/../shared/circuits")
  # -Wno-restrict: g++ 12 misreads std::string concatenation at -O2.
  target_compile_options(${program} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endforeach()
