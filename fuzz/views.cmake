vel_fuzz_target(fuzz_views SOURCES ${CMAKE_SOURCE_DIR}/fuzz/views.cpp LIBS vel_cli)
target_include_directories(fuzz_views PRIVATE ${CMAKE_SOURCE_DIR}/tests)
