# Reliability: the soak program (CTest label "soak"; `ctest -L soak` runs it
# alone) and the replay of the fuzzers' seed corpora through the ordinary
# build (label "fuzz").

# Fewer random operations where every one costs more.
if(VORNA_SANITIZE)
  set(VORNA_SOAK_OPS 500000)
elseif(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(VORNA_SOAK_OPS 500000)
else()
  set(VORNA_SOAK_OPS 2000000)
endif()

add_executable(vorna_soak soak/soak.cpp)
target_link_libraries(vorna_soak PRIVATE vorna_test_support GTest::gtest_main)
gtest_discover_tests(vorna_soak
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS soak TIMEOUT 600 ENVIRONMENT "VORNA_SOAK_OPS=${VORNA_SOAK_OPS}")

# The fuzz target built with the ordinary compiler and a plain main: every
# file of the seed corpus (and of any corpus given) runs as one input.
add_executable(vorna_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/vorna_fuzz.cpp
                                 ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
target_link_libraries(vorna_fuzz_replay PRIVATE vorna_test_support)
add_test(NAME fuzz.seed_corpus COMMAND vorna_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus)
set_tests_properties(fuzz.seed_corpus PROPERTIES LABELS fuzz TIMEOUT 600)

# The same for the C++ layer's fuzz target and its corpus.
add_executable(vorna_cpp_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/vorna_cpp_fuzz.cpp
                                     ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
target_link_libraries(vorna_cpp_fuzz_replay PRIVATE vorna_test_support)
# g++ 12's false -Wrestrict on std::string concatenation, as for vorna_tests.
target_compile_options(vorna_cpp_fuzz_replay PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
add_test(NAME fuzz.cpp_corpus COMMAND vorna_cpp_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/cpp-corpus)
set_tests_properties(fuzz.cpp_corpus PROPERTIES LABELS fuzz TIMEOUT 600)
