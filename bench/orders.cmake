# Sorting a folder by capture time against listing and sorting it with the
# tools; the EXIF date readers side by side.
add_executable(bench_orders ${CMAKE_CURRENT_SOURCE_DIR}/bench_orders.cpp)
target_link_libraries(bench_orders PRIVATE korvane_ui)
