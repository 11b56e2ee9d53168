#pragma once

#include <QImage>
#include <QWidget>

class QPainter;

// Draws its picture stretched to its own size, which is the displayed size.
// Only the exposed region is painted. A reduced view of moderate size keeps
// one smoothly scaled copy for its size, so scrolling and repainting only
// blit; every other scale draws just the source pixels under the exposed
// rectangles, so no zoom allocates more than those.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    const QImage& picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    // The displayed size; the widget's own size follows it.
    void setDisplaySize(int width, int height);
    // The size of the scaled copy held for the displayed size (empty when none).
    QSize scaledCopySize() const { return m_reduced.size(); }

    // A reduced view larger than this many pixels is drawn region by region
    // instead of being copied whole.
    static constexpr qint64 kMaxScaledCopyPixels = qint64(16) << 20;
    // From this enlargement on, each picture pixel is drawn as a sharp block.
    static constexpr double kSharpEnlargement = 4.0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool useScaledCopy() const;
    void paintScaledRect(QPainter& painter, const QRect& exposed);

    QImage m_picture;
    QImage m_reduced; // the picture scaled to the widget's size, when kept
};
