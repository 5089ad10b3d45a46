vel_fuzz_target(fuzz_pdb SOURCES ${CMAKE_SOURCE_DIR}/fuzz/pdb.cpp LIBS vel_pdb)
