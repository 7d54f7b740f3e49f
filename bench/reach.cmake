# reach: a fixed point of image steps in Milner's scheduler, through the
# C++ layer's rel_next (reach-vornacpp) and, when it is installed, through
# BuDDy's bdd_appex and bdd_replace (reach-buddy).  The model is the reach
# example's (examples/milner.hpp).
set(VORNA_REACH_BUILDS vornacpp)
if(VORNA_BENCH_BUDDY)
  list(APPEND VORNA_REACH_BUILDS buddy)
endif()
foreach(library IN LISTS VORNA_REACH_BUILDS)
  add_executable(reach-${library} ${CMAKE_CURRENT_LIST_DIR}/reach.cpp)
  target_include_directories(reach-${library} PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/examples)
  if(library STREQUAL "buddy")
    target_compile_definitions(reach-${library} PRIVATE BENCH_LIBRARY="library_buddy.hpp"
                               BENCH_IMAGE="image_buddy.hpp")
    target_include_directories(reach-${library} PRIVATE ${BUDDY_INCLUDE_DIR})
    target_link_libraries(reach-${library} PRIVATE ${BUDDY_LIBRARY})
  else()
    target_compile_definitions(reach-${library} PRIVATE BENCH_LIBRARY="library_vorna_cpp.hpp"
                               BENCH_IMAGE="image_vorna_cpp.hpp")
    target_link_libraries(reach-${library} PRIVATE vorna)
  endif()
endforeach()
