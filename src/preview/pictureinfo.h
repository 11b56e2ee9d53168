#pragma once

#include <QImage>
#include <QString>

// The text of the preview's "File info" box: path, the file's size and date,
// the picture's size and the format its content is in.
QString pictureInfoText(const QString& path, const QImage& picture);
