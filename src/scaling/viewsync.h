#pragma once

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSize>

class SlideWindows;
class TFrmSlide;

// Synchronized picture windows: while on, the visible windows share the
// scale (displayed over picture size) and the point of the picture at the
// middle of the view, both relative to each picture's size, so pictures of
// different sizes line up. A window scrolled or dragged with Shift held moves
// alone and keeps its new offset from the shared point afterwards.
class ViewSync : public QObject {
    Q_OBJECT
public:
    explicit ViewSync(SlideWindows& windows);

    bool enabled() const { return m_on; }
    // On: the active window leads, the others follow it at once.
    void setEnabled(bool on);
    // Every window stays as it is; offsets start afresh from the active one.
    void settle();
    // The view of source was changed by a command (zoom, fit, the size box):
    // the other visible windows take it.
    void follow(TFrmSlide* source);
    // A window has shown another picture: it takes the shared view, and
    // keeps the scale it was fitted to when keepScale is set. The other
    // windows stay where they are.
    void adopt(TFrmSlide* slide, bool keepScale);
    // The user has scrolled slide (the scroll keys): the others follow.
    void scrolled(TFrmSlide* slide);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Window {
        QPointF offset; // from the shared point, relative to the picture
    };
    void watch(TFrmSlide* slide);
    // The shared scale and point, taken from a window (less its offset).
    void takeFrom(TFrmSlide* slide);
    void showShared(TFrmSlide* slide, bool keepScale);
    QPointF centreOf(const TFrmSlide* slide) const;
    void setCentre(TFrmSlide* slide, QPointF centre);

    SlideWindows& m_windows;
    bool m_on = false;
    // Set while this class moves windows: their scroll bars report back.
    bool m_moving = false;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    QPointF m_point{0.5, 0.5};
    QHash<const QObject*, Window> m_state;
    QSet<const QObject*> m_watched; // connected for the window's life
    // The window whose current mouse or wheel input has Shift held.
    const QObject* m_alone = nullptr;
    // The window a scroll bar of which is acting for the user (the wheel, a
    // drag, a click): its next move is the user's, not the layout's.
    const QObject* m_acting = nullptr;
};
