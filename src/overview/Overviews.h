#pragma once

#include <QObject>

class QMdiArea;
class OverviewWindow;
class SlideWindows;
class TFrmSlide;

// The overviews of the picture windows: one for each that asks, inside the
// frame beside them.
class Overviews : public QObject {
    Q_OBJECT
public:
    Overviews(SlideWindows& windows, QMdiArea* area, QObject* parent = nullptr);

    // The active picture window's overview, opened or brought forward;
    // nullptr without a picture window.
    OverviewWindow* open();
    OverviewWindow* overviewOf(const TFrmSlide* slide) const;

private:
    SlideWindows& m_windows;
    QMdiArea* m_area;
};
