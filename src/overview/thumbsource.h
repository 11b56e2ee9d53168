#pragma once

#include <QImage>
#include <QString>

// Where the overview's thumbnails come from. Worker threads only.
QImage thumbnailFor(const QString& path, int sizePx, QString* why);
