#include "preview/previewlayout.h"

#include "common/rounding.h"

#include <algorithm>

namespace preview {

namespace {

// One side scaled by num/den, rounded half to even, at least one pixel.
int scaledSide(int side, qint64 num, qint64 den) {
    const double exact = double(side) * double(num) / double(den);
    return int(std::max<std::int64_t>(1, roundHalfEven(exact)));
}

// The picture scaled so one side meets the client's and the other stays
// inside it (cover = false) or reaches past it (cover = true).
QSize scaledToClient(QSize client, QSize picture, bool cover) {
    const qint64 cw = client.width(), ch = client.height();
    const qint64 pw = picture.width(), ph = picture.height();
    // Comparing cw/pw with ch/ph without dividing.
    const bool widthLimits = cw * ph <= ch * pw;
    if (widthLimits != cover)
        return QSize(int(cw), scaledSide(int(ph), cw, pw));
    return QSize(scaledSide(int(pw), ch, ph), int(ch));
}

} // namespace

QRect centred(QSize client, QSize picture) {
    // C++ integer division truncates toward zero: (-5) / 2 == -2.
    const int left = (client.width() - picture.width()) / 2;
    const int top = (client.height() - picture.height()) / 2;
    return QRect(left, top, picture.width(), picture.height());
}

bool fitsUnscaled(QSize client, QSize picture) {
    return picture.width() <= client.width() && picture.height() <= client.height();
}

QRect placement(Layout layout, QSize client, QSize picture) {
    const bool empty = picture.width() <= 0 || picture.height() <= 0 || client.width() <= 0 ||
                       client.height() <= 0;
    switch (layout) {
    case Layout::Centred:
        break;
    case Layout::Tiled:
        return QRect(QPoint(0, 0), picture);
    case Layout::Stretched:
        if (!empty)
            return centred(client, scaledToClient(client, picture, true));
        break;
    case Layout::Fit:
        if (!empty && !fitsUnscaled(client, picture))
            return centred(client, scaledToClient(client, picture, false));
        break;
    }
    return centred(client, picture);
}

QRect mirroredSource(const QRect& drawn, int width) {
    return QRect(width - 1 - drawn.right(), drawn.top(), drawn.width(), drawn.height());
}

} // namespace preview
