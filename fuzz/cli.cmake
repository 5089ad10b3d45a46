vel_fuzz_target(fuzz_options SOURCES ${CMAKE_SOURCE_DIR}/fuzz/options.cpp LIBS vel_cli)
