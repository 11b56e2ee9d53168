#pragma once

#include <QSize>
#include <QString>

class QWidget;
class SlideWindows;
class TFrmSlide;

// What a picture window needs from the slide show that made it: the shared
// controls, the stepping options and its sibling windows.
class SlideContext {
public:
    virtual SlideWindows& windows() const = 0;
    // Where error boxes of the picture windows belong.
    virtual QWidget* errorParent() const = 0;
    virtual bool randomOrder() const = 0;
    virtual bool loops() const = 0;
    virtual QString delayText() const = 0;
    virtual void resetDelay() = 0;
    virtual void setPlayText(const QString& text) = 0;
    // Shows the navigation panel exactly when the list has more than one path.
    virtual void applyNavigationRule(qsizetype listCount) = 0;
    virtual void hideNavigation() = 0;
    // The shared controls serve this window from now on.
    virtual void windowActivated(TFrmSlide* slide) = 0;
    // Adds one path to a window's list: a list file adds its lines.
    virtual void addToSlideList(const QString& path, TFrmSlide* window) = 0;
    // The size, in device pixels, a picture of the given size is displayed
    // at when slide shows it (fit-all mode fits it to the window).
    virtual QSize shownSize(const TFrmSlide* slide, QSize picture) const = 0;

protected:
    ~SlideContext() = default;
};
