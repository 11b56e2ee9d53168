#include "preview/FullScreenPreview.h"

#include "preview/UPreview.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "slides/slidewindows.h"

#include <QAction>
#include <QMetaObject>
#include <QWidget>

namespace {

QString currentPath(const TFrmSlide* slide) {
    const int i = slide->SlideIndex;
    return i >= 0 && i < slide->SlideList.size() ? slide->SlideList[i] : QString();
}

} // namespace

FullScreenPreview::FullScreenPreview(SlideWindows& windows, QAction* fullScreenItem,
                                     QWidget* frame)
    : m_windows(windows), m_item(fullScreenItem), m_frame(frame) {}

void FullScreenPreview::attachPreviewWindow(TFormPreview* preview) {
    m_preview = preview;
    if (preview)
        preview->setSource(&m_picture, m_frame);
}

FullScreenPreview::~FullScreenPreview() {
    dropWholePicture();
}

void FullScreenPreview::takePreviewPicture(TFrmSlide* slide) {
    m_picture.bitmap = slide->picture();
    m_picture.file = currentPath(slide);
    const quint64 generation = ++m_generation;
    dropWholePicture();
    if (!slide->Image1->decoding()) {
        takeWholePicture(slide, generation);
        return;
    }
    // The pixels come later; only the newest picture may take the preview.
    connect(
        slide->Image1, &PictureView::pictureArrived, this,
        [this, slide, generation, path = m_picture.file] {
            if (generation != m_generation || currentPath(slide) != path)
                return;
            m_picture.bitmap = slide->picture();
            if (m_preview)
                m_preview->LayoutPreview();
            takeWholePicture(slide, generation);
        },
        Qt::SingleShotConnection);
}

void FullScreenPreview::takeWholePicture(TFrmSlide* slide, quint64 generation) {
    const QSize real = slide->pictureSize();
    if (m_picture.bitmap.isNull() || m_picture.bitmap.size() == real)
        return;
    m_whole = PictureCache::shared().take(m_picture.file);
    auto arrived = [this, generation] {
        if (generation != m_generation || !m_whole || !m_whole->finished())
            return;
        const QImage whole = m_whole->result();
        dropWholePicture();
        // A file that no longer decodes keeps the reduced picture.
        if (whole.isNull())
            return;
        m_picture.bitmap = whole;
        if (m_preview)
            m_preview->LayoutPreview();
    };
    if (m_whole->finished())
        arrived();
    else
        m_whole->watch(this, [this, arrived] {
            QMetaObject::invokeMethod(this, arrived, Qt::QueuedConnection);
        });
}

void FullScreenPreview::dropWholePicture() {
    if (m_whole)
        m_whole->unwatch(this);
    m_whole.reset();
}

void FullScreenPreview::toggle() {
    TFrmSlide* slide = m_windows.activeSlide();
    if (!slide) {
        // Without a picture window the command does nothing, check mark included.
        m_item->setChecked(FullScreenOn);
        return;
    }
    Q_EMIT fileTaken(currentPath(slide));
    takePreviewPicture(slide);
    // Qt has already inverted the check mark.
    FullScreenOn = m_item->isChecked();
    // Switching the mode off leaves a showing preview as it is.
    if (FullScreenOn && m_preview)
        m_preview->showOn(m_frame->screen());
}

void FullScreenPreview::followUp(TFrmSlide* slide) {
    if (!FullScreenOn)
        return;
    takePreviewPicture(slide);
    // Also while the preview is hidden, so it shows the newest picture when
    // it comes back.
    if (m_preview)
        m_preview->LayoutPreview();
}
