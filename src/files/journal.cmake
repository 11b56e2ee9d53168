# The journal of file operations: SQLite through Qt SQL, content hashes by
# xxHash.
list(APPEND KORVANE_CORE_SOURCES
  files/journal.h files/journal.cpp
  files/recovery.h files/recovery.cpp)
find_package(Qt6 REQUIRED COMPONENTS Sql)
find_package(PkgConfig REQUIRED)
# Its header only: the journal compiles the hash in.
pkg_check_modules(XXHASH REQUIRED libxxhash)
set_property(SOURCE files/journal.cpp APPEND PROPERTY INCLUDE_DIRECTORIES ${XXHASH_INCLUDE_DIRS})
list(APPEND KORVANE_CORE_LIBS Qt6::Sql)
