#pragma once

#include <QStringList>

// Creates the frame, the rename dialog and the preview, in that order, and
// sets the program-wide references to them.
void createMainWindows(const QStringList& commandLine = {});
// Deletes them again (tests create them once per case).
void destroyMainWindows();
