#include "slides/PictureView.h"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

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
    resize(qMax(0, width), qMax(0, height));
    update();
}

void PictureView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect exposed = event->rect() & rect();
    if (exposed.isEmpty())
        return;
    if (m_picture.isNull()) {
        p.fillRect(exposed, palette().window());
        return;
    }
    const int w = width();
    const int h = height();
    const int pw = m_picture.width();
    const int ph = m_picture.height();
    if (w == pw && h == ph) {
        p.drawImage(exposed.topLeft(), m_picture, exposed);
        return;
    }
    if (w <= pw && h <= ph) {
        // Reduced: scale once per displayed size, then blit.
        if (m_reduced.size() != size())
            m_reduced = m_picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        p.drawImage(exposed.topLeft(), m_reduced, exposed);
        return;
    }
    m_reduced = QImage();
    // Enlarged on at least one axis: scale only the source pixels under the
    // exposed region, with a pixel of margin so smooth edges match.
    const double sx = double(w) / pw;
    const double sy = double(h) / ph;
    const int x0 = qMax(0, int(std::floor(exposed.left() / sx)) - 1);
    const int y0 = qMax(0, int(std::floor(exposed.top() / sy)) - 1);
    const int x1 = qMin(pw, int(std::ceil((exposed.right() + 1) / sx)) + 1);
    const int y1 = qMin(ph, int(std::ceil((exposed.bottom() + 1) / sy)) + 1);
    if (x1 <= x0 || y1 <= y0)
        return;
    const QImage crop = m_picture.copy(x0, y0, x1 - x0, y1 - y0);
    const QRectF target(x0 * sx, y0 * sy, (x1 - x0) * sx, (y1 - y0) * sy);
    p.setClipRect(exposed);
    p.setRenderHint(QPainter::SmoothPixmapTransform, qMin(sx, sy) < 4.0);
    p.drawImage(target, crop);
}
