vel_add_bench(bench_rtfread SOURCES ${CMAKE_SOURCE_DIR}/bench/RTFParserBench.cpp LIBS vel_rtfread)
