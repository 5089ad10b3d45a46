# The jobs on one thread and on the pool: RTF to document, its memory, -c, -d and batch mode.
vel_add_bench(bench_pool SOURCES ${CMAKE_SOURCE_DIR}/bench/PoolBench.cpp LIBS vel_cli)
