vel_fuzz_target(fuzz_rtfwrite SOURCES ${CMAKE_SOURCE_DIR}/fuzz/rtfwrite.cpp LIBS vel_rtfwrite)
