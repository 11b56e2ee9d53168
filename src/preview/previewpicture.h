#pragma once

#include <QImage>
#include <QString>

// The picture the full-screen preview shows, and the file it came from.
struct PreviewPicture {
    QImage bitmap;
    QString file;
};
