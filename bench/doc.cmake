vel_add_bench(bench_palmdoc SOURCES ${CMAKE_SOURCE_DIR}/bench/PalmDocBench.cpp LIBS vel_doc)

# Writes a text file as an uncompressed document, the input of the
# whole-process timing of compress-in-place.
add_executable(make_uncompressed_doc ${CMAKE_SOURCE_DIR}/bench/MakeUncompressedDoc.cpp)
target_link_libraries(make_uncompressed_doc PRIVATE vel_options vel_doc)

# velconv -c as a whole process on uncompressed documents made by the tool above.
vel_add_bench(bench_compress SOURCES ${CMAKE_SOURCE_DIR}/bench/CompressDocBench.cpp LIBS vel_doc)
target_compile_definitions(bench_compress PRIVATE
    VEL_VELCONV="$<TARGET_FILE:velconv>" VEL_MAKE_UNCOMPRESSED_DOC="$<TARGET_FILE:make_uncompressed_doc>")
add_dependencies(bench_compress velconv make_uncompressed_doc)
