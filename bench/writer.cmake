vel_add_bench(bench_writer SOURCES ${CMAKE_SOURCE_DIR}/bench/WriterBench.cpp LIBS vel_writer vel_doc)
