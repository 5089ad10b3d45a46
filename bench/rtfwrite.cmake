vel_add_bench(bench_rtfwrite SOURCES ${CMAKE_SOURCE_DIR}/bench/RTFWriterBench.cpp LIBS vel_rtfwrite)
