/*
 * Turns picture, window and scroll extents into display sizes and scroll positions, and converts
 * between size-box text and percentages. Each function depends on its arguments alone. Negative
 * extents count as 0, products that could pass 32 bits are formed in qint64, and doubles are
 * checked against a bound before they become int.
 */
#include "scaling/scalemath.h"

#include "common/rounding.h"

#include <algorithm>
#include <limits>

namespace scaling {

namespace {

// Digits saturate here; one more step gives about 1.1e13 at most, still far inside qint64.
constexpr qint64 kMaxPercent = qint64(1) << 40;

// A rounded real as an int side, never negative and never past the limit.
int toSide(double value) {
    // The negated test also sends NaN to 0.
    if (!(value > 0.0))
        return 0;
    if (value >= double(kMaxDisplayedSide))
        return kMaxDisplayedSide;
    return int(roundHalfEven(value));
}

int clampSide(int side) {
    return std::clamp(side, 0, kMaxDisplayedSide);
}

} // namespace

QSize zoomedIn(QSize displayed) {
    const int w = clampSide(displayed.width());
    const int h = clampSide(displayed.height());
    // Both sides stay when either would pass the limit, which keeps the aspect: 600000 x 10 is
    // returned unchanged.
    if (qint64(w) * 2 > kMaxDisplayedSide || qint64(h) * 2 > kMaxDisplayedSide)
        return {w, h};
    return {w * 2, h * 2};
}

QSize zoomedOut(QSize displayed) {
    return {toSide(clampSide(displayed.width()) * 0.5),
            toSide(clampSide(displayed.height()) * 0.5)};
}

int zoomedScrollPosition(int clientExtent, int position, int newExtent, int oldExtent) {
    if (oldExtent <= 0)
        return position;
    // The quarter is cut to a whole number before scaling: client 400, position 100 and an extent
    // growing from 500 to 1000 give (100 + 100) * 1000 / 500 = 400.
    const qint64 sum = qint64(std::max(clientExtent, 0) / 4) + qint64(std::max(position, 0));
    const qint64 product = sum * qint64(std::max(newExtent, 0));
    const double value = double(product) / double(oldExtent);
    if (!(value > 0.0))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(roundHalfEven(value));
}

int percentOf(int displayedWidth, int pictureWidth) {
    if (pictureWidth <= 0)
        return 100;
    const double value = double(std::max(displayedWidth, 0)) / double(pictureWidth) * 100.0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(roundHalfEven(value));
}

QString sizeBoxText(int displayedWidth, int pictureWidth) {
    return QString::number(percentOf(displayedWidth, pictureWidth)) + u'%';
}

SizeBoxScan scanSizeBox(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        value = std::min(kMaxPercent, value * 10 + (text[i].unicode() - u'0'));
        ++i;
    }
    // Any consumed character counts, so blanks or a lone sign read as the number 0, while "abc" is
    // no number. "50%" gives 50.
    return {i > 0, negative ? -value : value};
}

QSize sizeForPercent(QSize picture, qint64 percent) {
    const int pw = std::max(picture.width(), 0);
    const int ph = std::max(picture.height(), 0);
    if (percent <= 0 || std::max(pw, ph) == 0)
        return {0, 0};
    // 2000 x 1000 at 100000% asks for a factor of 1000, gets 524.288 and ends as 1048576 x 524288.
    double factor = double(percent) / 100.0;
    // Keep the aspect when the limit bites: reduce the factor, not one side.
    factor = std::min(factor, double(kMaxDisplayedSide) / double(std::max(pw, ph)));
    return {toSide(pw * factor), toSide(ph * factor)};
}

std::optional<QSize> fittedSize(QSize picture, QSize windowClient, bool fitAllMode,
                                FitOrigin origin) {
    const qint64 pw = std::max(picture.width(), 0);
    const qint64 ph = std::max(picture.height(), 0);
    const qint64 w = std::max(windowClient.width() - 4, 0);
    const qint64 h = std::max(windowClient.height() - 4, 0);
    if (fitAllMode && origin != FitOrigin::MenuItem && w >= pw && h >= ph)
        return std::nullopt;
    if (pw == 0 || ph == 0)
        return QSize(0, 0);
    // w / h >= pw / ph, compared exactly; h = 0 counts as the wider window.
    if (w * ph >= pw * h)
        return QSize(toSide(double(h) / double(ph) * double(pw)), toSide(double(h)));
    // The width limits here: 800 x 600 in a 404 x 404 client has 400 x 400 to fill, and 240000 <
    // 320000, so it becomes 400 x 300.
    return QSize(toSide(double(w)), toSide(double(w) / double(pw) * double(ph)));
}

} // namespace scaling
