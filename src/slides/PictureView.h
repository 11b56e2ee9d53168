#pragma once

#include "slides/picturecache.h"

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

class QPainter;

// Draws its picture stretched to the displayed size, which is in device
// pixels: at 100 % one picture pixel covers one screen pixel at any
// device-pixel ratio, copied, not resampled. The widget is as large as the
// displayed size rounded up to whole logical pixels; a sliver beyond the
// picture shows the background. Only the exposed region is painted.
// A reduced view of moderate size keeps one smoothly scaled copy for its
// size, so scrolling and repainting only blit; every other scale draws just
// the source pixels under the exposed rectangles, so no zoom allocates more
// than those. The copy of a large picture is made on a worker once the paint
// that wanted it is done: until it is there, the exposed rectangles are drawn
// from the source pixels, unsmoothed, so zoom steps stay quick. A picture still being decoded shows the rows published so far
// and background below them.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);
    ~PictureView() override;

    // The whole picture; null while it is decoded and when it did not decode.
    const QImage& picture() const { return m_picture; }
    // The picture's size, known before its pixels.
    QSize pictureSize() const { return m_size; }
    // What is wrong with the picture, once it is decoded (see
    // DecodedPicture::trouble); empty while it decodes and when it is whole.
    const QString& trouble() const { return m_trouble; }
    void setPicture(const QImage& picture);
    // A picture that may still be decoding (none: the empty picture).
    void setPicture(PictureHandle picture);
    // Whether pixels are still on the way.
    bool decoding() const { return m_poll.isActive(); }
    // The displayed size in device pixels; the widget's own size follows it.
    void setDisplaySize(int width, int height);
    QSize displaySize() const { return m_display; }
    // The widget size, in logical pixels, that holds a size in device pixels.
    static QSize logicalSizeFor(QSize device, qreal ratio);
    // The size of the scaled copy held for the displayed size (empty when none).
    QSize scaledCopySize() const { return m_reduced.size(); }

    // Past the memory budget a window the user is not looking at keeps only
    // what it paints: the picture at most at the displayed size, and no
    // larger than the visible area. A picture still decoding goes once it
    // is there, so the rows already painted stay on screen.
    void giveUpPicture();
    // Whether the view paints a reduced copy instead of its full picture.
    bool gaveUpPicture() const { return m_gaveUp; }
    // The full picture again; the reduced copy is painted until it is there.
    void takeBackPicture(PictureHandle picture);
    // Whether the view holds or awaits fewer pixels than the displayed size
    // needs: a camera RAW file decoded for a smaller display, then zoomed.
    bool needsMorePixels() const;
    // The memory of the pictures the view holds, full (also while decoding)
    // and reduced.
    qint64 heldBytes() const;

    // A reduced view larger than this many pixels is drawn region by region
    // instead of being copied whole.
    static constexpr qint64 kMaxScaledCopyPixels = qint64(16) << 20;
    // From this enlargement on, each picture pixel is drawn as a sharp block.
    static constexpr double kSharpEnlargement = 4.0;
    // The scaled copy of a picture of more pixels than this is made on a worker.
    static constexpr qint64 kCopyAtOncePixels = qint64(4) << 20;

Q_SIGNALS:
    // A picture that was decoding has finished (picture() is null when it
    // did not decode).
    void pictureArrived();
    // The full picture was let go; the cache may now drop it.
    void pictureGivenUp();
    // The view was enlarged beyond the reduced copy it kept, or beyond the
    // pixels its picture was decoded with.
    void pictureWanted();

protected:
    bool event(QEvent* event) override;

private Q_SLOTS:
    // Invoked by name from the decoding thread, so the queued call is made
    // and handed over inside Qt, whose locking the thread sanitizer trusts;
    // a functor would be allocated in our code, where it cannot see that.
    void poll();
    // The scaled copy a worker made has arrived.
    void copyReady();
    void startCopy();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Holds a picture, and hears at once when it finishes decoding.
    void hold(PictureHandle picture);
    bool useScaledCopy() const;
    void paintScaledRect(QPainter& painter, const QRect& exposed, const QImage& source,
                         QSize whole, bool smooth = true);
    void paintKept(QPainter& painter, const QList<QRect>& exposed);
    void paintRegionsDone(QPainter& painter, const QList<QRect>& exposed);
    QRect displayedArea(const QRect& source) const;
    // The exposed region in device pixels, within the displayed size.
    QList<QRect> deviceRects(const QRegion& exposed) const;
    void blit(QPainter& painter, const QRect& device, const QImage& source, QPoint from);
    void fitToRatio();
    QImage keptCopy() const;
    // The size of the pixels painted for the whole picture.
    QSize sourceSize(bool partial) const;
    QRect displayedRows(int from, int to) const;
    // Whether the scaled copy for the displayed size is there; starts
    // making it when it is not.
    bool haveScaledCopy();
    struct CopyJob;
    void dropCopyJob();

    QImage m_picture;
    QSize m_size;
    QString m_trouble;
    QSize m_display;          // the displayed size, in device pixels
    qreal m_ratio = 1.0;      // the device-pixel ratio the widget was sized for
    PictureHandle m_handle;   // held while shown, so the cache keeps it
    int m_rowsShown = 0;      // rows of a decoding picture already asked to paint
    int m_progressShown = 0;  // the decoding picture's progress last looked at
    size_t m_regionsShown = 0; // its rectangles done already asked to paint
    bool m_previewShown = false;
    QImage m_reduced;         // the picture scaled to the displayed size, when kept
    QImage m_kept;            // what is painted instead of a picture given up
    bool m_gaveUp = false;
    bool m_giveUpWhenDone = false;
    bool m_checkPixels = false; // a check of needsMorePixels is queued
    QTimer m_poll;
    std::shared_ptr<CopyJob> m_copyJob; // the scaled copy being made
};
