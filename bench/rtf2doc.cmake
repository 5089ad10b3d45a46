vel_add_bench(bench_rtf2doc SOURCES ${CMAKE_SOURCE_DIR}/bench/RtfToDocBench.cpp LIBS vel_cli)
