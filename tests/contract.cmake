# The interface as a contract: record layouts from C, the exported symbols,
# a real non-PIE C client, and an install checked from outside the tree.
# Included from tests/CMakeLists.txt.

# Record layouts, prototypes and data types, stated for C11; the program also
# compares raw offsets with what the library writes.  The layouts from C++
# are in test_layout.cpp, part of vorna_tests; both read the one table of
# support/record_layouts.h.
add_executable(vorna_layout_c ${CMAKE_CURRENT_SOURCE_DIR}/layout_check.c)
set_target_properties(vorna_layout_c PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON
                      C_EXTENSIONS OFF)
target_compile_options(vorna_layout_c PRIVATE -pedantic-errors)
# The table of offsets it shares with test_layout.cpp.
target_include_directories(vorna_layout_c PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(vorna_layout_c PRIVATE vorna)
add_test(NAME contract.layout_c COMMAND vorna_layout_c)

# The end-to-end client: plain C11, linked without PIE so that it holds
# copy-relocated instances of the exported data.
add_executable(vorna_client_e2e ${CMAKE_CURRENT_SOURCE_DIR}/client_e2e.c)
set_target_properties(vorna_client_e2e PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON
                      C_EXTENSIONS OFF POSITION_INDEPENDENT_CODE OFF)
target_compile_options(vorna_client_e2e PRIVATE -fno-pie -pedantic-errors)
target_link_options(vorna_client_e2e PRIVATE -no-pie)
target_link_libraries(vorna_client_e2e PRIVATE vorna m)
add_test(NAME contract.client_e2e COMMAND vorna_client_e2e)
set_tests_properties(contract.client_e2e PROPERTIES TIMEOUT 300)

# The exported symbols are read from the library file that was built.
if(CMAKE_READELF)
  set(VORNA_READELF_PROGRAM ${CMAKE_READELF})
else()
  find_program(VORNA_READELF_PROGRAM readelf REQUIRED)
endif()
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/test_exports.cpp PROPERTIES
  COMPILE_DEFINITIONS
  "VORNA_LIBRARY_FILE=\"$<TARGET_FILE:vorna>\";VORNA_READELF=\"${VORNA_READELF_PROGRAM}\"")

# Install into a temporary prefix and build a small C program against the
# installed copy, once through pkg-config and once through find_package.
find_program(VORNA_PKG_CONFIG_PROGRAM pkg-config)
if(NOT VORNA_PKG_CONFIG_PROGRAM)
  set(VORNA_PKG_CONFIG_PROGRAM "")
endif()
add_test(NAME contract.install
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install/install_test.sh
          --build-dir ${PROJECT_BINARY_DIR}
          --program-dir ${CMAKE_CURRENT_SOURCE_DIR}/install
          --config $<CONFIG>
          --libdir ${CMAKE_INSTALL_LIBDIR}
          --includedir ${CMAKE_INSTALL_INCLUDEDIR}
          --cmake ${CMAKE_COMMAND}
          --cc ${CMAKE_C_COMPILER}
          --cxx ${CMAKE_CXX_COMPILER}
          --pkg-config "${VORNA_PKG_CONFIG_PROGRAM}"
          --readelf ${VORNA_READELF_PROGRAM}
          --sanitize $<BOOL:${VORNA_SANITIZE}>)
# 77: pkg-config is missing, so only the find_package half ran.
set_tests_properties(contract.install PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
