#pragma once

#include <QStringList>

// The names the desktop knows the program by: the settings folder's, the
// window class's, and the menu entry's that Wayland matches windows with.
void nameProgram();

// Creates the frame, the rename dialog and the preview, in that order, and
// sets the program-wide references to them.
void createMainWindows(const QStringList& commandLine = {});
// Deletes them again (tests create them once per case).
void destroyMainWindows();
