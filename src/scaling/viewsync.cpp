/*
 * Keeps the picture windows at one shared scale and one shared view centre, while each window may
 * hold its own offset from that centre. User scrolling reaches scrolled(), which updates the
 * shared point and moves the other visible windows; follow() takes scale and point from one window
 * and applies them to the others, and adopt() applies them to a single window. Centres are
 * fractions of the picture's extent, so pictures of different sizes can share them. While m_moving
 * is set, these three calls return at once, so the moves made here do not start another round.
 */
#include "scaling/viewsync.h"

#include "scaling/scalemath.h"
#include "slides/PictureView.h"
#include "slides/UMDISlide.h"
#include "slides/slidewindows.h"

#include <QEvent>
#include <QInputEvent>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace {

// A window without a subwindow cannot be minimized, so only its visibility counts.
bool visibleWindow(const TFrmSlide* slide) {
    return slide->isVisible() && !(slide->subWindow() && slide->subWindow()->isMinimized());
}

// The bounds are applied while the side is still a double, before the cast to int could overflow.
int scaled(int picture, double scale) {
    const double side = std::round(picture * scale);
    return int(qBound(0.0, side, double(scaling::kMaxDisplayedSide)));
}

// The middle of the view along one axis, relative to the picture's extent.
double middle(const QScrollBar* bar, int extent, int view) {
    if (extent <= 0)
        return 0.5;
    // Value 100, view 200 and extent 800 give (100 + 100) / 800 = 0.25; moveTo() reverses it: 0.25
    // * 800 - 100 = 100. A picture smaller than the view gives 0.5 at value 0.
    return (bar->value() + qMin(view, extent) / 2.0) / extent;
}

void moveTo(QScrollBar* bar, double centre, int extent, int view) {
    // The bar keeps the position within its range.
    bar->setValue(int(std::round(centre * extent - qMin(view, extent) / 2.0)));
}

} // namespace

ViewSync::ViewSync(SlideWindows& windows) : m_windows(windows) {}

void ViewSync::setEnabled(bool on) {
    m_on = on;
    // Drops every window's offset. m_watched stays, so switching on again does not connect a
    // window twice.
    m_state.clear();
    if (!on)
        return;
    for (TFrmSlide* slide : m_windows.slideWindows())
        watch(slide);
    if (TFrmSlide* active = m_windows.activeSlide())
        follow(active);
}

// Clears the offsets and takes scale and point from the active window without moving or resizing
// any window. Later scrolls then start from that point.
void ViewSync::settle() {
    if (!m_on)
        return;
    m_state.clear();
    for (TFrmSlide* slide : m_windows.slideWindows())
        watch(slide);
    if (TFrmSlide* active = m_windows.activeSlide())
        takeFrom(active);
}

void ViewSync::watch(TFrmSlide* slide) {
    if (m_state.contains(slide))
        return;
    m_state.insert(slide, Window{});
    if (m_watched.contains(slide))
        return;
    // Connected once for the window's life; the slots look at m_on.
    m_watched.insert(slide);
    for (QScrollBar* bar :
         {slide->ScrollBox1->horizontalScrollBar(), slide->ScrollBox1->verticalScrollBar()}) {
        // A bar also moves when the picture or the window changes size;
        // only the moves of its actions are the user's.
        connect(bar, &QScrollBar::actionTriggered, this, [this, slide] {
            // actionTriggered comes before the bar's valueChanged, so the mark is set in time. The
            // queued call clears it once control is back in the event loop.
            m_acting = slide;
            QMetaObject::invokeMethod(this, [this] { m_acting = nullptr; }, Qt::QueuedConnection);
        });
        connect(bar, &QScrollBar::valueChanged, this, [this, slide] {
            if (m_acting == slide)
                scrolled(slide);
        });
        bar->installEventFilter(this);
    }
    slide->ScrollBox1->viewport()->installEventFilter(this);
    connect(slide, &QObject::destroyed, this, [this](QObject* gone) {
        // The TFrmSlide part is already destroyed at this signal, so the pointer serves only as a
        // key and for comparison.
        m_state.remove(gone);
        m_watched.remove(gone);
        if (m_alone == gone)
            m_alone = nullptr;
        if (m_acting == gone)
            m_acting = nullptr;
    });
}

// The wheel and the scroll bars' mouse input tell whether Shift is held
// while they scroll; the mark lasts until the event has been handled.
bool ViewSync::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
        if (m_on && (static_cast<QInputEvent*>(event)->modifiers() & Qt::ShiftModifier)) {
            QObject* window = watched;
            // The event arrives at a bar or a viewport; the parents lead up to the window that
            // owns it.
            while (window && !qobject_cast<TFrmSlide*>(window))
                window = window->parent();
            m_alone = window;
            QMetaObject::invokeMethod(this, [this] { m_alone = nullptr; }, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    // The event is only observed, so the bar or viewport still handles it.
    return false;
}

void ViewSync::scrolled(TFrmSlide* slide) {
    if (!m_on || m_moving)
        return;
    auto it = m_state.find(slide);
    if (it == m_state.end())
        return;
    if (m_alone == slide) {
        // With the shared point at 0.5, scrolling alone to 0.7 stores an offset of 0.2. A later
        // ordinary scroll to 0.8 makes the point 0.6, and windows without an offset go there.
        it->offset = centreOf(slide) - m_point;
        return;
    }
    m_point = centreOf(slide) - it->offset;
    m_moving = true;
    for (TFrmSlide* other : m_windows.slideWindows())
        if (other != slide && m_state.contains(other) && visibleWindow(other))
            setCentre(other, m_point + m_state[other].offset);
    m_moving = false;
}

void ViewSync::takeFrom(TFrmSlide* slide) {
    const QSize picture = slide->pictureSize();
    const QSize shown = slide->Image1->displaySize();
    // An empty picture has no scale to give, so the previous one stays in force.
    if (picture.width() > 0 && picture.height() > 0) {
        m_scaleX = double(shown.width()) / picture.width();
        m_scaleY = double(shown.height()) / picture.height();
    }
    m_point = centreOf(slide) - m_state.value(slide).offset;
}

void ViewSync::follow(TFrmSlide* source) {
    if (!m_on || !source || m_moving)
        return;
    // Windows opened since the last call are taken in here, with an offset of zero.
    for (TFrmSlide* slide : m_windows.slideWindows())
        watch(slide);
    takeFrom(source);
    for (TFrmSlide* other : m_windows.slideWindows())
        if (other != source && visibleWindow(other))
            showShared(other, false);
}

void ViewSync::adopt(TFrmSlide* slide, bool keepScale) {
    if (!m_on || !slide || m_moving)
        return;
    // Gives the window its entry and connections first, as it may be new.
    watch(slide);
    showShared(slide, keepScale);
}

void ViewSync::showShared(TFrmSlide* slide, bool keepScale) {
    m_moving = true;
    const QSize picture = slide->pictureSize();
    if (!keepScale && !picture.isEmpty())
        slide->Image1->setDisplaySize(scaled(picture.width(), m_scaleX),
                                      scaled(picture.height(), m_scaleY));
    // Set after the resize, because setCentre() turns the fraction into a bar position using the
    // current extent.
    setCentre(slide, m_point + m_state.value(slide).offset);
    m_moving = false;
}

QPointF ViewSync::centreOf(const TFrmSlide* slide) const {
    // The widget's size is used here, in the units that the scroll bars and the viewport count in.
    const QSize extent = slide->Image1->size();
    const QSize view = slide->ScrollBox1->viewport()->size();
    return {middle(slide->ScrollBox1->horizontalScrollBar(), extent.width(), view.width()),
            middle(slide->ScrollBox1->verticalScrollBar(), extent.height(), view.height())};
}

void ViewSync::setCentre(TFrmSlide* slide, QPointF centre) {
    const QSize extent = slide->Image1->size();
    const QSize view = slide->ScrollBox1->viewport()->size();
    moveTo(slide->ScrollBox1->horizontalScrollBar(), centre.x(), extent.width(), view.width());
    moveTo(slide->ScrollBox1->verticalScrollBar(), centre.y(), extent.height(), view.height());
}
