list(APPEND KORVANE_CORE_SOURCES
  files/freename.h files/freename.cpp
  files/companions.h files/companions.cpp
  files/filecommands.h files/filecommands.cpp
  files/undostack.h files/undostack.cpp
  files/fileoperations.h files/fileoperations.cpp
  files/filenews.h files/filenews.cpp
  files/renamesession.h)
list(APPEND KORVANE_UI_SOURCES
  files/dirlistbox.h files/dirlistbox.cpp
  files/URename.h files/URename.cpp
  files/UCategories.h files/UCategories.cpp
  files/UHistory.h files/UHistory.cpp
  files/PictureFileCommands.h files/PictureFileCommands.cpp)
