#include "preview/FullScreenPreview.h"

#include "preview/UPreview.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "slides/slidewindows.h"

#include <QAction>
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

void FullScreenPreview::takePreviewPicture(TFrmSlide* slide) {
    m_picture.bitmap = slide->picture();
    m_picture.file = currentPath(slide);
    const quint64 generation = ++m_generation;
    if (!slide->Image1->decoding())
        return;
    // The pixels come later; only the newest picture may take the preview.
    connect(
        slide->Image1, &PictureView::pictureArrived, this,
        [this, slide, generation, path = m_picture.file] {
            if (generation != m_generation || currentPath(slide) != path)
                return;
            m_picture.bitmap = slide->picture();
            if (m_preview)
                m_preview->LayoutPreview();
        },
        Qt::SingleShotConnection);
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
