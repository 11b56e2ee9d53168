#include "preview/PreviewImage.h"

#include "preview/previewlayout.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace {

bool paintsDirectly(const QImage& image) {
    return image.format() == QImage::Format_RGB32 ||
           image.format() == QImage::Format_ARGB32_Premultiplied;
}

QImage paintable(QImage image) {
    if (!paintsDirectly(image))
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32);
    return image;
}

// A read-only view of part of an image, without copying its pixels; a copy
// only for formats whose pixels are not whole bytes.
QImage region(const QImage& image, const QRect& rect) {
    if (image.depth() < 8)
        return image.copy(rect);
    QImage view(image.constScanLine(rect.top()) + qsizetype(rect.left()) * (image.depth() / 8),
                rect.width(), rect.height(), image.bytesPerLine(), image.format());
    view.setColorTable(image.colorTable());
    return view;
}

} // namespace

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewImage::setPicture(const QImage& picture) {
    m_picture = picture;
    m_scaled = QImage();
    update();
}

void PreviewImage::setTiled(bool tiled) {
    m_tiled = tiled;
    update();
}

void PreviewImage::setMirrored(bool mirrored) {
    m_mirrored = mirrored;
    m_scaled = QImage();
    update();
}

void PreviewImage::moveEvent(QMoveEvent*) {
    m_scaled = QImage();
}

void PreviewImage::resizeEvent(QResizeEvent*) {
    m_scaled = QImage();
}

QRect PreviewImage::visibleRect() const {
    if (!parentWidget())
        return rect();
    return rect() & QRect(-pos(), parentWidget()->size());
}

void PreviewImage::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRegion exposed = event->region() & rect();
    if (m_picture.isNull() || m_picture.hasAlphaChannel() || m_tiled) {
        // What the picture leaves uncovered shows the desktop colour.
        for (const QRect& r : exposed)
            p.fillRect(r, palette().window());
    }
    if (m_picture.isNull())
        return;
    const int tw = m_picture.width();
    const int th = m_picture.height();
    if (m_tiled) {
        for (const QRect& r : exposed) {
            for (int y = r.top() / th * th; y <= r.bottom(); y += th)
                for (int x = r.left() / tw * tw; x <= r.right(); x += tw) {
                    const QRect piece = r & QRect(x, y, tw, th);
                    drawNatural(p, piece.topLeft(), piece.translated(-x, -y));
                }
        }
        return;
    }
    if (size() == m_picture.size()) {
        for (const QRect& r : exposed)
            drawNatural(p, r.topLeft(), r);
        return;
    }
    drawScaled(p, exposed);
}

void PreviewImage::drawNatural(QPainter& p, QPoint target, const QRect& source) {
    if (!m_mirrored && paintsDirectly(m_picture)) {
        p.drawImage(target, m_picture, source);
        return;
    }
    // Only the exposed piece is copied, converted or flipped.
    const QRect from = m_mirrored ? preview::mirroredSource(source, m_picture.width()) : source;
    QImage piece = paintable(m_picture.copy(from));
    if (m_mirrored)
        piece = std::move(piece).mirrored(true, false);
    p.drawImage(target, piece);
}

void PreviewImage::drawScaled(QPainter& p, const QRegion& exposed) {
    const QRect visible = visibleRect();
    if (visible.isEmpty())
        return;
    if (m_scaled.isNull() || m_scaledRect != visible) {
        // Area-averaged once for what the screen shows of the picture; every
        // later paint of the same picture and place is a blit.
        const QRect drawn = m_mirrored ? preview::mirroredSource(visible, width()) : visible;
        const double sx = double(m_picture.width()) / width();
        const double sy = double(m_picture.height()) / height();
        const int x0 = qBound(0, int(std::floor(drawn.left() * sx)), m_picture.width() - 1);
        const int y0 = qBound(0, int(std::floor(drawn.top() * sy)), m_picture.height() - 1);
        const int x1 = qBound(x0 + 1, int(std::ceil((drawn.right() + 1) * sx)), m_picture.width());
        const int y1 =
            qBound(y0 + 1, int(std::ceil((drawn.bottom() + 1) * sy)), m_picture.height());
        m_scaled =
            paintable(region(m_picture, QRect(x0, y0, x1 - x0, y1 - y0))
                          .scaled(visible.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        if (m_mirrored)
            m_scaled = std::move(m_scaled).mirrored(true, false);
        m_scaledRect = visible;
    }
    for (const QRect& r : exposed) {
        const QRect piece = r & m_scaledRect;
        if (!piece.isEmpty())
            p.drawImage(piece.topLeft(), m_scaled, piece.translated(-m_scaledRect.topLeft()));
    }
}

void PreviewImage::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void PreviewImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
    if (click)
        Q_EMIT clicked();
}
