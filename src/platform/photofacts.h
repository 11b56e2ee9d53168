#pragma once
// What reading a photo's metadata gives (see photometa.h).

#include <QDateTime>
#include <QString>

// xmp:Rating as darktable, digiKam and Lightroom write it.
enum PhotoRating : int {
    RatingRejected = -1,
    RatingNone = 0,
    // 1 .. 5: stars
};

struct PhotoFacts {
    bool readable = false;      // false: nothing could be read (see `why`)
    QString why;                // when not readable, in words for the user

    int rating = RatingNone;    // -1 rejected, 0 none, 1..5 stars
    bool hasRating = false;     // a rating was found (a stored 0 counts)

    QString camera;             // make and model, as one line
    QString lens;
    double exposureSeconds = 0; // 0: not recorded
    double aperture = 0;        // f-number; 0: not recorded
    int iso = 0;                // 0: not recorded
    double focalLengthMm = 0;   // 0: not recorded
    QDateTime captured;         // DateTimeOriginal with sub-seconds and offset; invalid when absent
    bool hasGps = false;
    double latitude = 0, longitude = 0;
};
