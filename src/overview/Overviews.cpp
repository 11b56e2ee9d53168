/*
 * Finds or makes the overview of the active picture window; the area's own subwindows are searched
 * at each call, so nothing has to be updated here when an overview closes.
 */
#include "overview/Overviews.h"

#include "overview/OverviewWindow.h"
#include "slides/UMDISlide.h"
#include "slides/slidewindows.h"

#include <QMdiArea>

Overviews::Overviews(SlideWindows& windows, QMdiArea* area, QObject* parent)
    : QObject(parent), m_windows(windows), m_area(area) {}

OverviewWindow* Overviews::overviewOf(const TFrmSlide* slide) const {
    for (QMdiSubWindow* sub : m_area->subWindowList())
        if (auto* overview = qobject_cast<OverviewWindow*>(sub); overview && overview->slide() == slide)
            return overview;
    return nullptr;
}

OverviewWindow* Overviews::open() {
    TFrmSlide* slide = m_windows.activeSlide();
    if (!slide)
        return nullptr;
    OverviewWindow* overview = overviewOf(slide);
    if (!overview) {
        overview = new OverviewWindow(slide, m_windows);
        m_area->addSubWindow(overview);
        // A new overview opens maximized, or with the same place and size, like its picture
        // window.
        if (slide->isMaximizedWindow()) {
            overview->showMaximized();
        } else {
            if (slide->subWindow())
                overview->setGeometry(slide->subWindow()->geometry());
            overview->show();
        }
    }
    // Reached for an existing overview too, which is how it comes forward.
    m_area->setActiveSubWindow(overview);
    overview->grid()->setFocus();
    return overview;
}
