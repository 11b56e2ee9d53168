add_executable(bench_preview ${CMAKE_CURRENT_SOURCE_DIR}/bench_preview.cpp)
target_link_libraries(bench_preview PRIVATE korvane_ui)
