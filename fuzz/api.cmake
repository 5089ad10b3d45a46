vel_fuzz_target(fuzz_api SOURCES ${CMAKE_SOURCE_DIR}/fuzz/api.cpp LIBS vel_api)
