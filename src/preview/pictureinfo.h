#pragma once

#include <QImage>
#include <QString>

struct PhotoFacts;

// The text of the preview's "File info" box: path, the file's size and date,
// the picture's size and the format its content is in.
QString pictureInfoText(const QString& path, const QImage& picture);

// What the photo says about itself, one fact a line (camera, lens,
// exposure, aperture, ISO, focal length, when and where it was taken, its
// rating); facts it does not record are left out.
QString photoFactsText(const PhotoFacts& facts);
