#pragma once

#include "platform/wallpapersetter.h"
#include "preview/previewlayout.h"

#include <QImage>
#include <QSize>
#include <QString>

// Writing the previewed picture out as the desktop wallpaper.
namespace wallpaper {

// "@WS!BACK.BMP": next to the program on Windows; elsewhere in the per-user
// data folder, since a program's folder is not the user's to write.
QString wallpaperFile();

// Writes the picture as a BMP at its natural size. The file is replaced
// whole or not at all: a failed write leaves the previous one as it was.
// Throws InputOutputError saying why it failed.
void writeBitmap(const QImage& picture, const QString& path);

// The desktop's placement for a preview layout. A fitted picture that fits
// the screen already stays at its natural size.
Placement placementFor(preview::Layout layout, QSize picture, QSize screen);

// Writes the file, then points the desktop at it; the desktop is not
// touched when the file could not be written.
void exportWallpaper(const QImage& picture, preview::Layout layout, QSize screen);

} // namespace wallpaper
