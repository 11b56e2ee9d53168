#include "slides/PictureView.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace {

// Formats the raster painter blends without converting each pixel.
QImage paintable(QImage image) {
    const QImage::Format want =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != want)
        image.convertTo(want);
    return image;
}

} // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PictureView::setPicture(const QImage& picture) {
    m_picture = picture;
    m_reduced = QImage();
    update();
}

void PictureView::setDisplaySize(int width, int height) {
    const QSize wanted(qMax(0, width), qMax(0, height));
    if (m_reduced.size() != wanted)
        m_reduced = QImage();
    resize(wanted);
    update();
}

bool PictureView::useScaledCopy() const {
    const int w = width();
    const int h = height();
    return w <= m_picture.width() && h <= m_picture.height() && qint64(w) * h > 0 &&
           qint64(w) * h <= kMaxScaledCopyPixels;
}

void PictureView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRegion exposed = event->region() & rect();
    if (exposed.isEmpty())
        return;
    if (m_picture.isNull() || m_picture.hasAlphaChannel()) {
        for (const QRect& r : exposed)
            p.fillRect(r, palette().window());
        if (m_picture.isNull())
            return;
    }
    if (size() == m_picture.size()) {
        for (const QRect& r : exposed)
            p.drawImage(r.topLeft(), m_picture, r);
        return;
    }
    if (useScaledCopy()) {
        // Area-averaged once per displayed size; every later paint is a blit.
        if (m_reduced.size() != size())
            m_reduced = paintable(
                m_picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        for (const QRect& r : exposed)
            p.drawImage(r.topLeft(), m_reduced, r);
        return;
    }
    m_reduced = QImage();
    for (const QRect& r : exposed)
        paintScaledRect(p, r);
}

void PictureView::paintScaledRect(QPainter& p, const QRect& exposed) {
    const int pw = m_picture.width();
    const int ph = m_picture.height();
    const double sx = double(width()) / pw;
    const double sy = double(height()) / ph;
    // The source pixels under the rectangle, with one more on each side so
    // smooth edges match the neighbouring rectangles.
    const int x0 = qMax(0, int(std::floor(exposed.left() / sx)) - 1);
    const int y0 = qMax(0, int(std::floor(exposed.top() / sy)) - 1);
    const int x1 = qMin(pw, int(std::ceil((exposed.right() + 1) / sx)) + 1);
    const int y1 = qMin(ph, int(std::ceil((exposed.bottom() + 1) / sy)) + 1);
    if (x1 <= x0 || y1 <= y0)
        return;
    const QImage crop = paintable(m_picture.copy(x0, y0, x1 - x0, y1 - y0));
    const QRectF target(x0 * sx, y0 * sy, (x1 - x0) * sx, (y1 - y0) * sy);
    p.save();
    p.setClipRect(exposed);
    p.setRenderHint(QPainter::SmoothPixmapTransform, qMin(sx, sy) < kSharpEnlargement);
    p.drawImage(target, crop);
    p.restore();
}
