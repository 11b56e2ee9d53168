/*
 * Builds the two texts of the file details box. pictureInfoText describes the file and the picture
 * in memory, reading the disk only for size, date and format. photoFactsText turns details that
 * were already read into lines and does no reading itself, with helpers that shape numbers,
 * exposure times and coordinates. Both collect lines in a list and join them at the end, so a fact
 * left out leaves no gap.
 */
#include "preview/pictureinfo.h"

#include "platform/photometa.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <cmath>

QString pictureInfoText(const QString& path, const QImage& picture) {
    const QLocale locale;
    const QFileInfo info(path);
    QStringList lines;
    lines << QStringLiteral("File: %1").arg(path);
    if (info.exists()) {
        lines << QStringLiteral("File size: %1 (%2 bytes)")
                     .arg(locale.formattedDataSize(info.size()), locale.toString(info.size()));
        lines << QStringLiteral("Date: %1")
                     .arg(locale.toString(info.lastModified(), QLocale::ShortFormat));
    } else {
        lines << QStringLiteral("The file is no longer there.");
    }
    // Taken from the picture passed in, so the size is given even when the file has gone.
    lines << QStringLiteral("Picture: %1 x %2 pixels").arg(picture.width()).arg(picture.height());
    // From the content, as the decoder reads it, not from the name.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Empty when the file is missing or no decoder recognises it, which the next line reports as
    // unknown.
    const QByteArray format = reader.format().toUpper();
    lines << QStringLiteral("Format: %1")
                 .arg(format.isEmpty() ? QStringLiteral("unknown") : QString::fromLatin1(format));
    return lines.join(u'\n');
}

namespace {

// Drops zeros that carry no information: 2.0 becomes 2, while 2.8 stays. The locale's own decimal
// point is used throughout, so 2,0 is trimmed as well.
QString trimmedNumber(double value, int decimals) {
    QString text = QLocale().toString(value, 'f', decimals);
    const QChar point = QLocale().decimalPoint().at(0);
    // Without a decimal point the zeros belong to the number; 100 must not become 1.
    if (text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

// 1/250 s below a second, as cameras show it; 2.5 s above.
QString exposureText(double seconds) {
    if (seconds < 1.0) {
        const double denominator = 1.0 / seconds;
        // Uses a fraction only if a whole denominator is within 5 percent. 0.004 s gives 250 and
        // so 1/250 s; 0.4 s gives 2.5, which is 0.5 from a whole number against an allowed 0.125,
        // so it falls through to 0.4 s.
        if (qAbs(denominator - std::round(denominator)) < 0.05 * denominator)
            return QStringLiteral("1/%1 s").arg(qint64(std::round(denominator)));
    }
    return QStringLiteral("%1 s").arg(trimmedNumber(seconds, 1));
}

// The letter carries the sign: -33.8568 with N and S becomes 33.85680° S. Zero takes the positive
// letter.
QString coordinate(double degrees, QChar positive, QChar negative) {
    return QStringLiteral("%1\u00B0 %2")
        .arg(QLocale().toString(qAbs(degrees), 'f', 5))
        .arg(degrees < 0 ? negative : positive);
}

} // namespace

QString photoFactsText(const PhotoFacts& facts) {
    if (!facts.readable)
        return QStringLiteral("Photo details: %1")
            .arg(facts.why.isEmpty() ? QStringLiteral("none could be read") : facts.why);
    QStringList lines;
    if (!facts.camera.isEmpty())
        lines << QStringLiteral("Camera: %1").arg(facts.camera);
    if (!facts.lens.isEmpty())
        lines << QStringLiteral("Lens: %1").arg(facts.lens);
    // Zero or less counts as not recorded. This also keeps exposureText from dividing by zero.
    if (facts.exposureSeconds > 0)
        lines << QStringLiteral("Exposure: %1").arg(exposureText(facts.exposureSeconds));
    if (facts.aperture > 0)
        lines << QStringLiteral("Aperture: f/%1").arg(trimmedNumber(facts.aperture, 1));
    if (facts.iso > 0)
        lines << QStringLiteral("ISO: %1").arg(facts.iso);
    if (facts.focalLengthMm > 0)
        lines << QStringLiteral("Focal length: %1 mm").arg(trimmedNumber(facts.focalLengthMm, 1));
    // An invalid date means the time is not known, and the line is left out.
    if (facts.captured.isValid()) {
        QString taken = facts.captured.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The camera's own clock, with its offset when it recorded one.
        if (facts.captured.timeSpec() != Qt::LocalTime)
            taken += u' ' + facts.captured.timeZoneAbbreviation();
        lines << QStringLiteral("Taken: %1").arg(taken);
    }
    if (facts.hasGps)
        lines << QStringLiteral("Position: %1, %2")
                     .arg(coordinate(facts.latitude, u'N', u'S'),
                          coordinate(facts.longitude, u'E', u'W'));
    // Unlike the other facts, the rating has a line even when there is none. RatingNone is tested
    // before the negative values that mean rejected; a positive rating repeats the star, so 3
    // gives three stars and (3 of 5 stars).
    if (!facts.hasRating || facts.rating == RatingNone)
        lines << QStringLiteral("Rating: none");
    else if (facts.rating < 0)
        lines << QStringLiteral("Rating: rejected");
    else
        lines << QStringLiteral("Rating: %1 (%2 of 5 stars)")
                     .arg(QString(facts.rating, QChar(0x2605)))
                     .arg(facts.rating);
    return lines.join(u'\n');
}
