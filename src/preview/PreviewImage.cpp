/*
 * Draws one picture at a placement given in the parent's device pixels, turning the exposed parts
 * of the widget into rectangles of the drawn picture and painting just those. paintEvent takes one
 * of three routes: repeated tiles, a plain copy when the placement has the picture's own size, or
 * scaling. The scaling route keeps its result in m_scaled, with the area it covers in
 * m_scaledRect, and a change of picture, flip or place throws it away. A left press and release
 * within the widget ends in clicked().
 */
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

// An image with an alpha channel keeps it, so the desktop colour still shows through; others take
// the opaque format, which needs no blending.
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
    // The view borrows the image's memory, so the image must stay alive while the view is in use.
    // It keeps the full bytesPerLine because its rows lie one full image row apart. In a 32-bit
    // image, left = 10 starts 40 bytes into the row.
    QImage view(image.constScanLine(rect.top()) + qsizetype(rect.left()) * (image.depth() / 8),
                rect.width(), rect.height(), image.bytesPerLine(), image.format());
    // Indexed pixels are only palette numbers, and the borrowed memory does not bring the palette
    // along.
    view.setColorTable(image.colorTable());
    return view;
}

} // namespace

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the widget before painting, so paintEvent must fill every exposed pixel
    // the picture does not cover.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewImage::setPicture(const QImage& picture) {
    m_picture = picture;
    m_scaled = QImage();
    update();
}

void PreviewImage::setTiled(bool tiled) {
    // m_scaled can stay: the tiled route does not read it, and tiling does not alter how the
    // scaled picture looks.
    m_tiled = tiled;
    update();
}

void PreviewImage::setMirrored(bool mirrored) {
    m_mirrored = mirrored;
    m_scaled = QImage();
    update();
}

// Rounds the placement outwards to logical pixels. At ratio 1.5, device columns 100 to 1099 run
// from 66.67 to 733.33, so the widget spans columns 66 to 733 and the picture starts slightly
// inside it.
void PreviewImage::setPlacement(const QRect& device) {
    m_device = device;
    m_scaled = QImage();
    const qreal ratio = devicePixelRatioF();
    // The 1e-6 absorbs floating-point error: a quotient of 200.0000000001 still rounds up to 200,
    // not 201.
    const auto down = [ratio](int v) { return int(std::floor(v / ratio + 1e-6)); };
    const auto up = [ratio](int v) { return int(std::ceil(v / ratio - 1e-6)); };
    setGeometry(QRect(QPoint(down(device.left()), down(device.top())),
                      QPoint(up(device.right() + 1) - 1, up(device.bottom() + 1) - 1)));
    update();
}

// Undoes the outward rounding of setPlacement by returning fractions. With the placement at 100,
// ratio 1.5 and the widget at 66, drawn column 0 lies at 100 / 1.5 - 66 = 0.67, exactly one device
// pixel in.
QRectF PreviewImage::toWidget(const QRect& drawn) const {
    const qreal ratio = devicePixelRatioF();
    return QRectF((drawn.x() + m_device.x()) / ratio - x(),
                  (drawn.y() + m_device.y()) / ratio - y(), drawn.width() / ratio,
                  drawn.height() / ratio);
}

QList<QRect> PreviewImage::drawnRects(const QRegion& exposed) const {
    const qreal ratio = devicePixelRatioF();
    const QRect drawn(QPoint(0, 0), m_device.size());
    QList<QRect> rects;
    for (const QRect& r : exposed) {
        const QRect in = r.translated(pos());
        // Rounded outwards, so a device pixel that is only partly exposed is painted too.
        const QRect device(QPoint(int(std::floor(in.left() * ratio + 1e-6)),
                                  int(std::floor(in.top() * ratio + 1e-6))),
                           QPoint(int(std::ceil((in.right() + 1) * ratio - 1e-6)) - 1,
                                  int(std::ceil((in.bottom() + 1) * ratio - 1e-6)) - 1));
        // The cut to the drawn area also keeps coordinates from going negative, which the tile
        // arithmetic in paintEvent relies on.
        if (const QRect part = device.translated(-m_device.topLeft()) & drawn; !part.isEmpty())
            rects.append(part);
    }
    return rects;
}

void PreviewImage::moveEvent(QMoveEvent*) {
    m_scaled = QImage();
}

void PreviewImage::resizeEvent(QResizeEvent*) {
    m_scaled = QImage();
}

// The part of the drawn picture the parent shows.
QRect PreviewImage::visibleRect() const {
    const QRect drawn(QPoint(0, 0), m_device.size());
    if (!parentWidget())
        return drawn;
    // With the placement's left at -1040 and a parent 1920 device pixels wide, the visible part
    // starts at drawn column 1040.
    const QSize shown = parentWidget()->size() * devicePixelRatioF();
    return drawn & QRect(-m_device.topLeft(), shown);
}

void PreviewImage::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRegion exposed = event->region() & rect();
    // At a fractional ratio the widget's edge pixels are partly beyond the
    // picture; they show the desktop colour too.
    const bool slivers = QRectF(geometry().topLeft() * devicePixelRatioF(),
                                QSizeF(size()) * devicePixelRatioF()) != QRectF(m_device);
    if (m_picture.isNull() || m_picture.hasAlphaChannel() || m_tiled || slivers) {
        // What the picture leaves uncovered shows the desktop colour.
        for (const QRect& r : exposed)
            p.fillRect(r, palette().window());
    }
    // Must come before the tile loops, which divide by the picture's width and height.
    if (m_picture.isNull())
        return;
    const QList<QRect> drawn = drawnRects(exposed);
    const int tw = m_picture.width();
    const int th = m_picture.height();
    if (m_tiled) {
        for (const QRect& r : drawn) {
            // Starts at the tile that contains the exposed corner: with tiles 100 high and r.top()
            // at 250, 250 / 100 * 100 gives 200. Each piece is then moved back by its tile's
            // origin to find its source pixels.
            for (int y = r.top() / th * th; y <= r.bottom(); y += th)
                for (int x = r.left() / tw * tw; x <= r.right(); x += tw) {
                    const QRect piece = r & QRect(x, y, tw, th);
                    drawNatural(p, piece.topLeft(), piece.translated(-x, -y));
                }
        }
        return;
    }
    if (m_device.size() == m_picture.size()) {
        for (const QRect& r : drawn)
            drawNatural(p, r.topLeft(), r);
        return;
    }
    drawScaled(p, drawn);
}

// target and source have the same size in device pixels, so the raster
// engine copies the pixels rather than resampling them.
void PreviewImage::drawNatural(QPainter& p, QPoint target, const QRect& source) {
    const QRectF into = toWidget(QRect(target, source.size()));
    if (!m_mirrored && paintsDirectly(m_picture)) {
        p.drawImage(into, m_picture, QRectF(source));
        return;
    }
    // Only the exposed piece is copied, converted or flipped.
    const QRect from = m_mirrored ? preview::mirroredSource(source, m_picture.width()) : source;
    // In a mirrored picture 400 wide, drawn columns 0 to 99 come from columns 300 to 399; flipping
    // the copied piece then puts them in drawn order.
    QImage piece = paintable(m_picture.copy(from));
    if (m_mirrored)
        piece = std::move(piece).mirrored(true, false);
    p.drawImage(into, piece, QRectF(piece.rect()));
}

void PreviewImage::drawScaled(QPainter& p, const QList<QRect>& exposed) {
    const QRect visible = visibleRect();
    // This also keeps the divisions by the placement's size from meeting zero, since an empty
    // placement has no visible part.
    if (visible.isEmpty())
        return;
    // Comparing the rectangles catches a parent that changed size while this widget kept its own
    // geometry.
    if (m_scaled.isNull() || m_scaledRect != visible) {
        // Area-averaged once for what the screen shows of the picture; every
        // later paint of the same picture and place is a blit.
        const QRect drawn =
            m_mirrored ? preview::mirroredSource(visible, m_device.width()) : visible;
        // Picture pixels per drawn pixel. A picture 4000 wide drawn 2000 wide gives 2, so visible
        // columns 500 to 1499 are scaled from picture columns 1000 to 2999.
        const double sx = double(m_picture.width()) / m_device.width();
        const double sy = double(m_picture.height()) / m_device.height();
        const int x0 = qBound(0, int(std::floor(drawn.left() * sx)), m_picture.width() - 1);
        const int y0 = qBound(0, int(std::floor(drawn.top() * sy)), m_picture.height() - 1);
        // The lower bound of x0 + 1 keeps at least one source column; x0 is at most width - 1, so
        // the bounds cannot cross.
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
            p.drawImage(toWidget(piece), m_scaled,
                        QRectF(piece.translated(-m_scaledRect.topLeft())));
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
    // Emitted last, with m_pressed cleared and the base class done, because a receiver may close
    // the window.
    if (click)
        Q_EMIT clicked();
}
