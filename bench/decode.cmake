find_package(PkgConfig REQUIRED)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
add_executable(bench_decode ${CMAKE_CURRENT_SOURCE_DIR}/bench_decode.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/pictureencoders.cpp)
target_include_directories(bench_decode PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(bench_decode PRIVATE korvane_core PkgConfig::TURBOJPEG)
