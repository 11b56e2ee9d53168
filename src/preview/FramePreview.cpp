// The full-screen toggle and its follow-up after every shown picture.
#include "preview/UPreview.h"
#include "shell/UImgView.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"

#include <QAction>

namespace {

QString currentPath(const TFrmSlide* slide) {
    const int i = slide->SlideIndex;
    return i >= 0 && i < slide->SlideList.size() ? slide->SlideList[i] : QString();
}

} // namespace

void TForm1::takePreviewPicture(TFrmSlide* slide) {
    PreviewBitmap = slide->picture();
    PreviewFile = currentPath(slide);
    const quint64 generation = ++m_previewGeneration;
    if (!slide->Image1->decoding())
        return;
    // The pixels come later; only the newest picture may take the preview.
    connect(
        slide->Image1, &PictureView::pictureArrived, this,
        [this, slide, generation, path = PreviewFile] {
            if (generation != m_previewGeneration || currentPath(slide) != path)
                return;
            PreviewBitmap = slide->picture();
            if (FormPreview)
                FormPreview->LayoutPreview();
        },
        Qt::SingleShotConnection);
}

void TForm1::FullScreen1Click() {
    TFrmSlide* slide = activeSlide();
    if (!slide) {
        // Without a picture window the command does nothing, check mark included.
        FullScreen1->setChecked(FullScreenOn);
        return;
    }
    CurrentFile = currentPath(slide);
    takePreviewPicture(slide);
    // Qt has already inverted the check mark.
    FullScreenOn = FullScreen1->isChecked();
    // Switching the mode off leaves a showing preview as it is.
    if (FullScreenOn && FormPreview)
        FormPreview->showOn(screen());
}

void TForm1::fullScreenFollowUp(TFrmSlide* slide) {
    if (!FullScreenOn)
        return;
    takePreviewPicture(slide);
    // Also while the preview is hidden, so it shows the newest picture when
    // it comes back.
    if (FormPreview)
        FormPreview->LayoutPreview();
}
