#pragma once

#include "scaling/viewsync.h"

#include <QObject>
#include <QSize>

class QAction;
class QComboBox;
class SlideWindows;
class TFrmSlide;
namespace scaling {
enum class FitOrigin;
}

// The frame's controls that scaling drives.
struct ScalingControls {
    QComboBox* sizeBox = nullptr;
    QAction* fitAll = nullptr;
};

// Zoom, fit, fit-all mode and the size box, acting on the active picture
// window (fit-all on every window).
class ScalingCommands : public QObject {
    Q_OBJECT
public:
    ScalingCommands(SlideWindows& windows, const ScalingControls& controls);

    bool FitAllMode = false;

    // The size box shows the active window's scale.
    void updateSizeBox();
    void zoom(bool in);
    // The size box was chosen or edited.
    void sizeBoxChanged();
    void fit(scaling::FitOrigin origin);
    // Switches fit-all mode on and fits every window.
    void fitAll();
    // The active window's client takes the picture's displayed size.
    void sizeWindowToPicture();
    // After a window has shown a picture: fit-all fits that window, and a
    // synchronized window takes the shared view.
    void fitAllFollowUp(TFrmSlide* slide);
    // Synchronized windows share zoom and view (see ViewSync).
    void synchronize(bool on);
    bool synchronized() const { return m_sync.enabled(); }
    // The scroll keys have moved the active window.
    void scrolled(TFrmSlide* slide) { m_sync.scrolled(slide); }
    // The displayed size a picture of the given size will get in slide once
    // shown: fitted in fit-all mode, its own size otherwise.
    QSize shownSize(const TFrmSlide* slide, QSize picture) const;

private:
    void fitWindow(TFrmSlide* slide, scaling::FitOrigin origin);

    SlideWindows& m_windows;
    ScalingControls m_controls;
    ViewSync m_sync;
};
