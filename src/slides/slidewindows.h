#pragma once

#include <QList>

class TFrmSlide;

// The frame's picture windows, as the subsystems that act on them see them.
class SlideWindows {
public:
    // In the frame's child order.
    virtual QList<TFrmSlide*> slideWindows() const = 0;
    // The active picture window, or nullptr.
    virtual TFrmSlide* activeSlide() const = 0;
    // A new picture window, shown maximized and active.
    virtual TFrmSlide* createSlideWindow() = 0;
    virtual void activateSlide(TFrmSlide* slide) = 0;

protected:
    ~SlideWindows() = default;
};
