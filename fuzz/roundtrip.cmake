vel_fuzz_target(fuzz_roundtrip SOURCES ${CMAKE_SOURCE_DIR}/fuzz/roundtrip.cpp LIBS vel_cli)
