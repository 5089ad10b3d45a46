vel_fuzz_target(fuzz_doc2rtf SOURCES ${CMAKE_SOURCE_DIR}/fuzz/doc2rtf.cpp LIBS vel_doc2rtf)
