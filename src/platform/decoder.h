#pragma once

#include "platform/picturesink.h"

#include <QImage>
#include <QSize>
#include <QString>

// The program's only way to read a picture: the file's content decides the
// format, never its name. A file that cannot be decoded gives a null image.
// A valid need, the size the picture is displayed at in device pixels, lets
// a camera RAW file give a smaller picture that still covers it (its
// embedded preview, or the sensor at half size), and a JPEG file one reduced
// by halves while it is decoded; pictureHeaderSize tells the real size then.
// Other formats always give their real size.
QImage NViewLibLoad(const QString& path, int flags = 0, PictureSink* sink = nullptr,
                    QSize need = {});

// The size a decode of path would give, read from the header only (turned as
// the decode turns it); invalid when the header does not tell. JPEG files are
// read without Qt's image plugins, so this works before the application
// object exists.
QSize pictureHeaderSize(const QString& path);

// What NViewLibLoad(path) holds at its height, from the header alone (see
// DecodeFootprint); no size when the header does not tell. Reduced decodes
// hold less.
DecodeFootprint pictureDecodeFootprint(const QString& path);

// Why path's bytes cannot be read, in words for the user: "file not found",
// "not a file", "cannot be read: " and the system's reason ("permission
// denied"), "empty file"; empty when they can.
QString pictureFileTrouble(const QString& path);

// The same on bytes already in memory (used by the fuzzing harness).
QImage decodePictureData(const QByteArray& data);
