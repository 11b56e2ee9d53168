#include "scaling/ScalingCommands.h"

#include "scaling/scalemath.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "slides/slidewindows.h"

#include <QAction>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>

using scaling::FitOrigin;

namespace {

void setDisplayed(TFrmSlide* slide, QSize size) {
    slide->Image1->setDisplaySize(size.width(), size.height());
}

} // namespace

ScalingCommands::ScalingCommands(SlideWindows& windows, const ScalingControls& controls)
    : m_windows(windows), m_controls(controls), m_sync(windows) {}

void ScalingCommands::updateSizeBox() {
    if (TFrmSlide* slide = m_windows.activeSlide())
        m_controls.sizeBox->setEditText(scaling::sizeBoxText(slide->Image1->displaySize().width(),
                                                             slide->pictureSize().width()));
}

void ScalingCommands::zoom(bool in) {
    TFrmSlide* slide = m_windows.activeSlide();
    if (!slide)
        return;
    const QSize old = slide->Image1->displaySize();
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
    m_sync.follow(slide);
    updateSizeBox();
}

void ScalingCommands::sizeBoxChanged() {
    FitAllMode = false;
    const scaling::SizeBoxScan scan = scaling::scanSizeBox(m_controls.sizeBox->currentText());
    if (!scan.isNumber) {
        fit(FitOrigin::Frame);
        return;
    }
    // The typed text stays as it is, even when the size had to be limited.
    if (TFrmSlide* slide = m_windows.activeSlide()) {
        setDisplayed(slide, scaling::sizeForPercent(slide->pictureSize(), scan.percent));
        m_sync.follow(slide);
    }
}

void ScalingCommands::fit(FitOrigin origin) {
    TFrmSlide* slide = m_windows.activeSlide();
    fitWindow(slide, origin);
    m_sync.follow(slide);
}

void ScalingCommands::fitWindow(TFrmSlide* slide, FitOrigin origin) {
    if (slide) {
        if (const auto size = scaling::fittedSize(slide->pictureSize(), slide->clientDeviceSize(),
                                                  FitAllMode, origin))
            setDisplayed(slide, *size);
    }
    updateSizeBox();
}

void ScalingCommands::fitAll() {
    FitAllMode = true;
    // Qt has already toggled the mark; the command only ever sets it.
    m_controls.fitAll->setChecked(true);
    for (TFrmSlide* slide : m_windows.slideWindows()) {
        m_windows.activateSlide(slide);
        fitWindow(slide, FitOrigin::Frame);
    }
    // Every window keeps its own fit; the active one leads from here on.
    m_sync.settle();
}

void ScalingCommands::sizeWindowToPicture() {
    TFrmSlide* slide = m_windows.activeSlide();
    if (!slide)
        return;
    // A maximized window would stay flagged maximized at the picture's size,
    // and no later picture would size it again.
    if (slide->isMaximizedWindow() && slide->subWindow())
        slide->subWindow()->showNormal();
    const QSize shown = slide->Image1->displaySize();
    slide->setClientDeviceSize(shown.width() + 4, shown.height() + 4);
    updateSizeBox();
}

// The window that has just shown a picture is the one fitted: fitting the
// active window instead would undo the user's zoom there on every tick of a
// slide show running in a background window, and leave the new picture
// unfitted.
QSize ScalingCommands::shownSize(const TFrmSlide* slide, QSize picture) const {
    // A window that is not maximized first takes the picture's size, where
    // it fits as it is.
    if (!FitAllMode || !slide || !slide->isMaximizedWindow())
        return picture;
    return scaling::fittedSize(picture, slide->clientDeviceSize(), true, FitOrigin::Window)
        .value_or(picture);
}

void ScalingCommands::fitAllFollowUp(TFrmSlide* slide) {
    if (FitAllMode && slide)
        fitWindow(slide, FitOrigin::Window);
    m_sync.adopt(slide, FitAllMode);
}

void ScalingCommands::synchronize(bool on) {
    m_sync.setEnabled(on);
    updateSizeBox();
}
