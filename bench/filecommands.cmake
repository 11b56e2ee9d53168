add_executable(bench_filecommands ${CMAKE_CURRENT_SOURCE_DIR}/bench_filecommands.cpp)
target_link_libraries(bench_filecommands PRIVATE korvane_ui Qt6::Test)
