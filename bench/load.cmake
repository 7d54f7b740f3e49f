# load: vorna::load's time per node for files of 10^5 to 2*10^6 nodes, in
# default sessions (bench/load.cpp).
add_executable(load ${CMAKE_CURRENT_LIST_DIR}/load.cpp)
target_link_libraries(load PRIVATE vorna)
target_compile_options(load PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
