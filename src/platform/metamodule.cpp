// The metadata module: everything that calls exiv2. Loaded by
// platform/photometa.cpp on first use.
#include "platform/metamodule.h"

#include <QFile>
#include <QTimeZone>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <mutex>

namespace {

// The XMP toolkit inside exiv2 0.27 is not safe to enter from two threads
// at once: initialize() is called once, with this lock for its namespace
// registry, and every call that parses or writes XMP holds it as well.
std::mutex& xmpMutex() {
    static std::mutex mutex;
    return mutex;
}

// The callback exiv2 calls round its registry; data is the mutex given to initialize() along with
// it.
void lockXmp(void* data, bool lock) {
    auto* mutex = static_cast<std::mutex*>(data);
    if (lock)
        mutex->lock();
    else
        mutex->unlock();
}

// The lock for our own calls; the toolkit's registry lock is separate, as
// our calls enter the registry while holding this one.
std::mutex& callMutex() {
    static std::mutex mutex;
    return mutex;
}

// Trimming makes a field of nothing but blanks read as empty, the same as a missing one in
// exifText.
QString text(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size())).trimmed();
}

QString exifText(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? QString() : text(it->toString());
}

// Zero stands for unknown: a missing or empty field, a zero denominator and a negative value all
// give it, and readExif relies on that to try another field. An exposure of 1/250 gives 0.004.
double exifNumber(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() == 0)
        return 0;
    const Exiv2::Rational r = it->toRational(0);
    if (r.second == 0)
        return 0;
    const double v = double(r.first) / r.second;
    return std::isfinite(v) && v > 0 ? v : 0;
}

// Minus one is XMP's mark for a rejected picture and passes as a rating. Fractions are rounded, so
// "4.5" gives 5. On false the rating is left as it was.
bool xmpRating(const Exiv2::XmpData& xmp, int* rating) {
    const auto it = xmp.findKey(Exiv2::XmpKey("Xmp.xmp.Rating"));
    if (it == xmp.end())
        return false;
    bool ok = false;
    // Some writers store "3.0"; anything out of range is no rating.
    const double v = text(it->toString()).toDouble(&ok);
    if (!ok || v < -1 || v > 5)
        return false;
    *rating = int(std::lround(v));
    return true;
}

// Unlike the XMP rating this one has no reject, so the range starts at 0.
bool exifRating(const Exiv2::ExifData& exif, int* rating) {
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Rating"));
    if (it == exif.end() || it->count() == 0)
        return false;
    const long v = it->toLong(0);
    if (v < 0 || v > 5)
        return false;
    *rating = int(v);
    return true;
}

QDateTime captured(const Exiv2::ExifData& exif) {
    const QString when = exifText(exif, "Exif.Photo.DateTimeOriginal");
    // The first 19 characters are the whole date and time, as in "2024:05:06 07:08:09". A blank or
    // zeroed date does not parse and gives an invalid result.
    QDateTime at = QDateTime::fromString(when.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!at.isValid())
        return {};
    QString sub = exifText(exif, "Exif.Photo.SubSecTimeOriginal");
    qsizetype digits = 0;
    while (digits < sub.size() && sub[digits].isDigit())
        ++digits;
    // The digits are a decimal fraction, not a count of milliseconds: "5" becomes 500, "12"
    // becomes 120 and "1234" is cut to 123.
    sub = (sub.left(std::min<qsizetype>(digits, 3)) + QStringLiteral("00")).left(3);
    if (digits > 0)
        at = at.addMSecs(sub.toInt());
    const QString offset = exifText(exif, "Exif.Photo.OffsetTimeOriginal");
    // "+02:00"; without one the time is the camera's clock, taken as local.
    if (offset.size() == 6 && (offset[0] == u'+' || offset[0] == u'-') && offset[3] == u':') {
        bool hOk = false, mOk = false;
        const int h = offset.mid(1, 2).toInt(&hOk), m = offset.mid(4, 2).toInt(&mOk);
        if (hOk && mOk && h <= 14 && m < 60) {
            // "-03:30" gives -12600. The same clock reading is then placed in that zone, not
            // converted to it, and at.time() carries the milliseconds added above.
            const int seconds = (offset[0] == u'-' ? -1 : 1) * (h * 3600 + m * 60);
            at = QDateTime(at.date(), at.time(), QTimeZone(seconds));
        }
    }
    return at;
}

// Sums degrees, minutes and seconds, dividing by 1, 60 and 3600: 48, 30 and 36 give 48.51. South
// and west turn negative. The output is written only on success.
bool coordinate(const Exiv2::ExifData& exif, const char* key, const char* refKey, double* out) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 3)
        return false;
    double v = 0, scale = 1;
    for (long i = 0; i < 3; ++i, scale *= 60) {
        const Exiv2::Rational r = it->toRational(i);
        if (r.second == 0)
            return false;
        v += double(r.first) / r.second / scale;
    }
    const QString ref = exifText(exif, refKey);
    if (ref.startsWith(u'S') || ref.startsWith(u'W'))
        v = -v;
    if (!std::isfinite(v) || std::abs(v) > 180)
        return false;
    *out = v;
    return true;
}

void readExif(const Exiv2::ExifData& exif, PhotoFacts* f) {
    // The maker is matched by its first word: "Acme Corp" with "ACME X1" gives "ACME X1", while
    // with "X1" it gives "Acme Corp X1".
    const QString make = exifText(exif, "Exif.Image.Make");
    const QString model = exifText(exif, "Exif.Image.Model");
    // Most models already begin with the maker ("Canon EOS R5").
    f->camera = model.startsWith(make.section(u' ', 0, 0), Qt::CaseInsensitive) || make.isEmpty()
                    ? model
                    : model.isEmpty() ? make : make + u' ' + model;
    f->lens = exifText(exif, "Exif.Photo.LensModel");
    f->exposureSeconds = exifNumber(exif, "Exif.Photo.ExposureTime");
    f->aperture = exifNumber(exif, "Exif.Photo.FNumber");
    // ApertureValue is logarithmic (APEX): the f-number is 2 to the power of half of it, so 6
    // gives f/8.
    if (f->aperture == 0) {
        const double apex = exifNumber(exif, "Exif.Photo.ApertureValue");
        if (apex > 0)
            f->aperture = std::pow(2.0, apex / 2);
    }
    const auto iso = exif.findKey(Exiv2::ExifKey("Exif.Photo.ISOSpeedRatings"));
    if (iso != exif.end() && iso->count() > 0 && iso->toLong(0) > 0)
        f->iso = int(iso->toLong(0));
    f->focalLengthMm = exifNumber(exif, "Exif.Photo.FocalLength");
    f->captured = captured(exif);
    f->hasGps = coordinate(exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef",
                           &f->latitude) &&
                coordinate(exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef",
                           &f->longitude);
    // The latitude may already be stored when the longitude fails; half a position must not
    // remain.
    if (!f->hasGps)
        f->latitude = f->longitude = 0;
}

// Runs after readExif, since it fills in the lens only where EXIF left it empty.
void readXmp(const Exiv2::XmpData& xmp, PhotoFacts* f) {
    if (f->lens.isEmpty()) {
        const auto it = xmp.findKey(Exiv2::XmpKey("Xmp.aux.Lens"));
        if (it != xmp.end())
            f->lens = text(it->toString());
    }
}

// The lock spans opening and parsing, as readMetadata() may enter the XMP toolkit. Exceptions end
// here and become a text in facts->why; on false, facts may already be partly filled.
bool readPicture(const QString& path, PhotoFacts* facts) {
    try {
        const std::lock_guard lock(callMutex());
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        if (!image.get()) {
            facts->why = QStringLiteral("not a picture with metadata");
            return false;
        }
        image->readMetadata();
        readExif(image->exifData(), facts);
        readXmp(image->xmpData(), facts);
        int rating = 0;
        // XMP wins; the EXIF rating is asked only when XMP has none that is usable, so a reject in
        // XMP is not hidden by a 0 in EXIF.
        if (xmpRating(image->xmpData(), &rating) || exifRating(image->exifData(), &rating)) {
            facts->rating = rating;
            facts->hasRating = true;
        }
        return true;
    } catch (const Exiv2::AnyError& e) {
        facts->why = QString::fromLocal8Bit(e.what());
    } catch (const std::exception& e) {
        facts->why = QString::fromLocal8Bit(e.what());
    }
    return false;
}

// The caller must hold callMutex(), which is not recursive. An empty packet counts as success and
// leaves xmp as it is, so ratedSidecar can start a new sidecar from nothing.
bool decodePacket(const QByteArray& packet, Exiv2::XmpData* xmp, QString* why) {
    if (packet.trimmed().isEmpty())
        return true;
    if (Exiv2::XmpParser::decode(*xmp, packet.toStdString()) != 0) {
        *why = QStringLiteral("its XMP cannot be read");
        return false;
    }
    return true;
}

// False has two meanings: with why untouched the packet holds no usable rating, with why set it
// could not be read.
bool sidecarRating(const QByteArray& packet, int* rating, QString* why) {
    try {
        const std::lock_guard lock(callMutex());
        Exiv2::XmpData xmp;
        return decodePacket(packet, &xmp, why) && xmpRating(xmp, rating);
    } catch (const std::exception& e) {
        *why = QString::fromLocal8Bit(e.what());
    }
    return false;
}

void setRating(Exiv2::XmpData& xmp, int rating) {
    xmp["Xmp.xmp.Rating"] = std::to_string(rating);
}

// The old packet is decoded and encoded again with the rating set, so its other properties are
// carried over. An empty result means failure, with the reason in why.
QByteArray ratedSidecar(const QByteArray& sidecar, int rating, QString* why) {
    try {
        const std::lock_guard lock(callMutex());
        Exiv2::XmpData xmp;
        if (!decodePacket(sidecar, &xmp, why))
            return {};
        setRating(xmp, rating);
        std::string packet;
        if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::omitPacketWrapper |
                                                      Exiv2::XmpParser::useCompactFormat) != 0) {
            *why = QStringLiteral("the XMP cannot be written");
            return {};
        }
        // As sidecars are usually written: an XML declaration, no packet wrapper.
        return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
               QByteArray::fromStdString(packet);
    } catch (const std::exception& e) {
        *why = QString::fromLocal8Bit(e.what());
    }
    return {};
}

// Works on bytes in memory and returns the whole new picture; storing it is left to the caller. An
// empty result means failure.
QByteArray ratedPicture(const QByteArray& picture, int rating, QString* why) {
    try {
        const std::lock_guard lock(callMutex());
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(picture.constData()),
                                               long(picture.size()));
        if (!image.get()) {
            *why = QStringLiteral("not a picture exiv2 can write");
            return {};
        }
        // Must come before the change: writeMetadata() writes what the image object holds, so
        // metadata not read first would be lost.
        image->readMetadata();
        setRating(image->xmpData(), rating);
        // An EXIF rating already there follows, as far as it can (no reject).
        Exiv2::ExifData& exif = image->exifData();
        // A reject, -1, is stored here as 0. A missing field is not added; readPicture looks at
        // XMP first anyway.
        const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Rating"));
        if (it != exif.end())
            it->setValue(std::to_string(std::max(rating, 0)));
        image->writeMetadata();
        // After the write this io holds the rewritten file. It has to be opened again, and read
        // from its start.
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) {
            *why = QStringLiteral("exiv2 lost the picture");
            return {};
        }
        QByteArray out(qsizetype(io.size()), Qt::Uninitialized);
        io.seek(0, Exiv2::BasicIo::beg);
        const long read = io.read(reinterpret_cast<Exiv2::byte*>(out.data()), long(out.size()));
        io.close();
        // A short read would give a truncated picture, and an empty one would look like the
        // failure result without a reason.
        if (read != long(out.size()) || out.isEmpty()) {
            *why = QStringLiteral("exiv2 lost the picture");
            return {};
        }
        return out;
    } catch (const std::exception& e) {
        *why = QString::fromLocal8Bit(e.what());
    }
    return {};
}

} // namespace

// C linkage keeps the symbol's name plain for a lookup by name. The version is compared before
// anything is set up, so a mismatch leaves exiv2 untouched. The returned table is static and must
// not be freed.
extern "C" __attribute__((visibility("default"))) const PhotoMetaFunctions*
korvane_photo_meta(int version) {
    if (version != kMetaModuleVersion)
        return nullptr;
    // Called once, under the program's loading guard.
    static const bool initialized = [] {
        // Keeps exiv2 from printing its warnings to stderr. The outcome of this block is
        // remembered, so after a failed initialize() later calls return null too, without a second
        // try.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return Exiv2::XmpParser::initialize(&lockXmp, &xmpMutex());
    }();
    if (!initialized)
        return nullptr;
    static const PhotoMetaFunctions functions{&readPicture, &sidecarRating, &ratedSidecar,
                                              &ratedPicture};
    return &functions;
}
