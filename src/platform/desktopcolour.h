#pragma once

#include <QColor>

// The colour the desktop shows behind its wallpaper; black where it cannot
// be read.
QColor desktopBackgroundColour();
