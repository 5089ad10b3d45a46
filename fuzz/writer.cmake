vel_fuzz_target(fuzz_writer SOURCES ${CMAKE_SOURCE_DIR}/fuzz/writer.cpp LIBS vel_writer)
