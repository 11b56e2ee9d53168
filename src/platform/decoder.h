#pragma once

#include "platform/picturesink.h"

#include <QImage>
#include <QSize>
#include <QString>

// The program's only way to read a picture: the file's content decides the
// format, never its name. A file that cannot be decoded gives a null image.
QImage NViewLibLoad(const QString& path, int flags = 0, PictureSink* sink = nullptr);

// The size a decode of path would give, read from the header only (turned as
// the decode turns it); invalid when the header does not tell. JPEG files are
// read without Qt's image plugins, so this works before the application
// object exists.
QSize pictureHeaderSize(const QString& path);

// The same on bytes already in memory (used by the fuzzing harness).
QImage decodePictureData(const QByteArray& data);
