# A plain C11 client that reads the exported records directly, built as a
# position-independent executable and without PIE (where the records are
# copy-relocated into the executable).
foreach(variant IN ITEMS pie nopie)
  set(client vorna_c_client_globals_${variant})
  add_executable(${client} ${CMAKE_CURRENT_LIST_DIR}/c_client_globals.c)
  target_link_libraries(${client} PRIVATE vorna)
  set_target_properties(${client} PROPERTIES
    C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  if(variant STREQUAL "pie")
    target_compile_options(${client} PRIVATE -fPIE)
    target_link_options(${client} PRIVATE -pie)
    add_test(NAME c_client_globals_pie COMMAND ${client})
  else()
    target_compile_options(${client} PRIVATE -fno-pie)
    target_link_options(${client} PRIVATE -no-pie)
    add_test(NAME c_client_globals_nopie COMMAND ${client} copied)
  endif()
endforeach()
