vel_fuzz_target(fuzz_rtfread SOURCES ${CMAKE_SOURCE_DIR}/fuzz/rtfread.cpp LIBS vel_rtfread)
