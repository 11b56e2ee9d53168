add_executable(bench_ratings ${CMAKE_CURRENT_SOURCE_DIR}/bench_ratings.cpp)
target_link_libraries(bench_ratings PRIVATE korvane_ui Qt6::Test)
