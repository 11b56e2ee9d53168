# The journal of file operations: SQLite through Qt SQL, content hashes by
# xxHash.
list(APPEND KORVANE_CORE_SOURCES
  files/journal.h files/journal.cpp
  files/recovery.h files/recovery.cpp)
find_package(Qt6 REQUIRED COMPONENTS Sql)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
list(APPEND KORVANE_CORE_LIBS Qt6::Sql PkgConfig::XXHASH)
