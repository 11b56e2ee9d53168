// Zoom, fit and the size box, acting on the active picture window.
#include "scaling/scalemath.h"
#include "shell/UImgView.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>

using scaling::FitOrigin;

namespace {

void setDisplayed(TFrmSlide* slide, QSize size) {
    slide->Image1->setDisplaySize(size.width(), size.height());
}

} // namespace

void TForm1::UpdateSizeBox() {
    if (TFrmSlide* slide = activeSlide())
        CBSize->setEditText(scaling::sizeBoxText(slide->Image1->width(), slide->picture().width()));
}

void TForm1::zoom(bool in) {
    TFrmSlide* slide = activeSlide();
    if (!slide)
        return;
    const QSize old = slide->Image1->size();
    const QSize now = in ? scaling::zoomedIn(old) : scaling::zoomedOut(old);
    setDisplayed(slide, now);
    // Read after the resize: the scroll range, and so the position, follow it.
    QScrollBar* horizontal = slide->ScrollBox1->horizontalScrollBar();
    QScrollBar* vertical = slide->ScrollBox1->verticalScrollBar();
    const QSize client = slide->ScrollBox1->viewport()->size();
    horizontal->setValue(scaling::zoomedScrollPosition(client.width(), horizontal->value(),
                                                       now.width(), old.width()));
    vertical->setValue(scaling::zoomedScrollPosition(client.height(), vertical->value(),
                                                     now.height(), old.height()));
    UpdateSizeBox();
}

void TForm1::SBtnZoomInClick() {
    zoom(true);
}

void TForm1::SBtnZoomOutClick() {
    zoom(false);
}

void TForm1::CBSizeChange() {
    FitAllMode = false;
    const scaling::SizeBoxScan scan = scaling::scanSizeBox(CBSize->currentText());
    if (!scan.isNumber) {
        fit(FitOrigin::Frame);
        return;
    }
    // The typed text stays as it is, even when the size had to be limited.
    if (TFrmSlide* slide = activeSlide())
        setDisplayed(slide, scaling::sizeForPercent(slide->picture().size(), scan.percent));
}

void TForm1::SBtnFit2ScreenClick() {
    fit(sender() == Fittoscreen1 ? FitOrigin::MenuItem : FitOrigin::Button);
}

void TForm1::fit(FitOrigin origin) {
    fitWindow(activeSlide(), origin);
}

void TForm1::fitWindow(TFrmSlide* slide, FitOrigin origin) {
    if (slide) {
        if (const auto size =
                scaling::fittedSize(slide->picture().size(), slide->size(), FitAllMode, origin))
            setDisplayed(slide, *size);
    }
    UpdateSizeBox();
}

void TForm1::FitAll2Screen1Click() {
    FitAllMode = true;
    // Qt has already toggled the mark; the command only ever sets it.
    FitAll2Screen1->setChecked(true);
    for (TFrmSlide* slide : slideWindows()) {
        if (QMdiSubWindow* sub = subWindowOf(slide))
            MdiArea->setActiveSubWindow(sub);
        fitWindow(slide, FitOrigin::Frame);
    }
}

void TForm1::SBtnScreen2BitmapClick() {
    TFrmSlide* slide = activeSlide();
    if (!slide)
        return;
    // A maximized window would stay flagged maximized at the picture's size,
    // and no later picture would size it again.
    if (slide->isMaximizedWindow() && slide->subWindow())
        slide->subWindow()->showNormal();
    slide->setClientSize(slide->Image1->width() + 4, slide->Image1->height() + 4);
    UpdateSizeBox();
}

// The window that has just shown a picture is the one fitted: fitting the
// active window instead would undo the user's zoom there on every tick of a
// slide show running in a background window, and leave the new picture
// unfitted.
void TForm1::fitAllFollowUp(TFrmSlide* slide) {
    if (FitAllMode && slide)
        fitWindow(slide, FitOrigin::Window);
}
