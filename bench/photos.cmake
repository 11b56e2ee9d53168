add_executable(bench_photos ${CMAKE_CURRENT_SOURCE_DIR}/bench_photos.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/dngwriter.cpp)
target_include_directories(bench_photos PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_photos PRIVATE korvane_ui korvane_heicgrid Qt6::Test)
