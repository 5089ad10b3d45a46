vel_add_bench(bench_streams SOURCES ${CMAKE_SOURCE_DIR}/bench/StreamsBench.cpp LIBS vel_streams)
