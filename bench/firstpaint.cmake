# The tiled TIFF and the GIF are written with libtiff and giflib.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_TIFF REQUIRED IMPORTED_TARGET libtiff-4)
add_executable(bench_firstpaint ${CMAKE_CURRENT_SOURCE_DIR}/bench_firstpaint.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/gifwriter.cpp)
target_include_directories(bench_firstpaint PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_firstpaint PRIVATE korvane_ui PkgConfig::BENCH_TIFF ${LIBGIF})
