# The loader's fuzz target (fuzz/load_fuzz.cpp) built with the ordinary
# compiler and a plain main: every file of its seed corpus runs as one
# input (label "fuzz").
add_executable(vorna_load_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/load_fuzz.cpp
                                      ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
target_link_libraries(vorna_load_fuzz_replay PRIVATE vorna)
add_test(NAME fuzz.load_seed_corpus COMMAND vorna_load_fuzz_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus-load)
set_tests_properties(fuzz.load_seed_corpus PROPERTIES LABELS fuzz TIMEOUT 600)
