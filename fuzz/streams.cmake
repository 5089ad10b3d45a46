vel_fuzz_target(fuzz_streambuffer SOURCES ${CMAKE_SOURCE_DIR}/fuzz/streambuffer.cpp LIBS vel_streams)
