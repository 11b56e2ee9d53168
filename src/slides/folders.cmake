list(APPEND KORVANE_CORE_SOURCES slides/folderlist.h slides/folderlist.cpp)
