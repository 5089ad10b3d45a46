vel_fuzz_target(fuzz_docpdb SOURCES ${CMAKE_SOURCE_DIR}/fuzz/docpdb.cpp LIBS vel_doc)
vel_fuzz_target(fuzz_palmdoc SOURCES ${CMAKE_SOURCE_DIR}/fuzz/palmdoc.cpp LIBS vel_doc)
