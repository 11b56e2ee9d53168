add_executable(bench_scaling ${CMAKE_CURRENT_LIST_DIR}/bench_scaling.cpp)
target_link_libraries(bench_scaling PRIVATE korvane_ui)
