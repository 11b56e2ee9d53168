#pragma once

#include "preview/previewpicture.h"
#include "slides/picturecache.h"

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;
class SlideWindows;
class TFormPreview;
class TFrmSlide;

// Full-screen mode: the preview window, the picture it shows, and how it
// follows the picture windows while the mode is on.
class FullScreenPreview : public QObject {
    Q_OBJECT
public:
    // frame: the window the preview opens over and returns to.
    FullScreenPreview(SlideWindows& windows, QAction* fullScreenItem, QWidget* frame);
    ~FullScreenPreview() override;

    void attachPreviewWindow(TFormPreview* preview);
    PreviewPicture& picture() { return m_picture; }
    bool FullScreenOn = false;

    // The menu item was toggled.
    void toggle();
    // After a window has shown a picture.
    void followUp(TFrmSlide* slide);

Q_SIGNALS:
    // The command took this file as the one it acts on.
    void fileTaken(const QString& path);

private:
    // The preview's picture from a window, also once its pixels arrive.
    void takePreviewPicture(TFrmSlide* slide);
    // A window may hold its picture reduced to what it displays; the preview
    // fills a screen and sets wallpapers, so it takes every pixel.
    void takeWholePicture(TFrmSlide* slide, quint64 generation);
    void dropWholePicture();

    SlideWindows& m_windows;
    QAction* m_item;
    QWidget* m_frame;
    QPointer<TFormPreview> m_preview;
    PreviewPicture m_picture;
    quint64 m_generation = 0;
    PictureHandle m_whole; // the whole picture while it decodes
};
