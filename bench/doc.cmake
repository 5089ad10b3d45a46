vel_add_bench(bench_palmdoc SOURCES ${CMAKE_SOURCE_DIR}/bench/PalmDocBench.cpp LIBS vel_doc)

# Writes a text file as an uncompressed document, the input of the
# whole-process timing of compress-in-place.
add_executable(make_uncompressed_doc ${CMAKE_SOURCE_DIR}/bench/MakeUncompressedDoc.cpp)
target_link_libraries(make_uncompressed_doc PRIVATE vel_options vel_doc)
