#pragma once

class QString;

// On X11, every window the program creates from now on carries `desktopId`
// (the menu entry's ID) as both parts of its WM_CLASS, as Wayland windows
// carry it as their app_id. Qt would name the class after the application
// name, which also names the settings and data folders, so that name stays
// and the class is written over each window before it is mapped. Does
// nothing on other platforms.
void classWindowsAs(const QString& desktopId);
