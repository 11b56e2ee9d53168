#pragma once

#include <QImage>
#include <QWidget>

// The preview's picture control. It draws its picture scaled to its
// placement or, when tiled, repeated at natural size from the placement's top
// left corner, and optionally flipped left to right. The placement is in
// device pixels, so a picture at natural size covers as many screen pixels
// as it has, copied, at any device-pixel ratio; the widget is the placement
// rounded out to whole logical pixels. Only what is exposed on screen is drawn:
// a picture far larger than the screen costs no more than the screen.
class PreviewImage : public QWidget {
    Q_OBJECT
public:
    explicit PreviewImage(QWidget* parent = nullptr);

    const QImage& picture() const { return m_picture; }
    // Shares the picture's pixels; nothing is copied.
    void setPicture(const QImage& picture);
    bool isTiled() const { return m_tiled; }
    void setTiled(bool tiled);
    bool isMirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);
    // Where the picture goes, in the parent's device pixels.
    void setPlacement(const QRect& device);
    const QRect& placement() const { return m_device; }

Q_SIGNALS:
    // A left click on the picture.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Draws the picture pixels under source (natural size, drawn coordinates)
    // with their top left corner at target.
    void drawNatural(QPainter& painter, QPoint target, const QRect& source);
    void drawScaled(QPainter& painter, const QList<QRect>& exposed);
    QRect visibleRect() const;
    // Exposed widget rectangles as rectangles of the drawn picture.
    QList<QRect> drawnRects(const QRegion& exposed) const;
    // Where a rectangle of the drawn picture lies in the widget.
    QRectF toWidget(const QRect& drawn) const;

    QImage m_picture;
    bool m_tiled = false;
    bool m_mirrored = false;
    bool m_pressed = false;
    QRect m_device;
    // The visible part of a scaled picture, scaled once per picture and place.
    QImage m_scaled;
    QRect m_scaledRect;
};
