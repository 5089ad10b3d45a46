vel_add_bench(bench_doc2rtf SOURCES ${CMAKE_SOURCE_DIR}/bench/DocToRtfBench.cpp LIBS vel_cli)
