vel_fuzz_target(fuzz_rtf2doc SOURCES ${CMAKE_SOURCE_DIR}/fuzz/rtf2doc.cpp LIBS vel_rtf2doc vel_doc)
