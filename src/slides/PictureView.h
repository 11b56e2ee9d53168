#pragma once

#include <QImage>
#include <QWidget>

// Draws its picture stretched to its own size, which is the displayed size.
// Only the exposed region is painted: a reduced view keeps one scaled copy
// per size, an enlarged view scales just the pixels under the exposed
// region, so no zoom allocates more than the viewport.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    const QImage& picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    // The displayed size; the widget's own size follows it.
    void setDisplaySize(int width, int height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
    QImage m_reduced; // the picture scaled to the widget's size, when smaller
};
