add_executable(bench_slides ${CMAKE_CURRENT_SOURCE_DIR}/bench_slides.cpp)
target_link_libraries(bench_slides PRIVATE korvane_ui)
