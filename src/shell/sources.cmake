list(APPEND KORVANE_UI_SOURCES
  shell/UImgView.h shell/UImgView.cpp shell/UImgViewLayout.cpp shell/FrameCommands.cpp
  shell/FrameHub.cpp
  shell/OpenDialog.h shell/OpenDialog.cpp shell/Keyboard.h shell/Keyboard.cpp
  shell/EditCombo.h shell/EditCombo.cpp
  shell/app.h shell/app.cpp shell/lazyiconstyle.h shell/lazyiconstyle.cpp
  shell/warmup.h shell/warmup.cpp
  shell/handover.h shell/handover.cpp)
