#pragma once

#include <QImage>
#include <QString>

// The program's only way to read a picture: the file's content decides the
// format, never its name. A file that cannot be decoded gives a null image.
QImage NViewLibLoad(const QString& path, int flags = 0);
