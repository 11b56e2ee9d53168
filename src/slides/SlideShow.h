#pragma once

#include "slides/pictureorder.h"
#include "slides/slidecontext.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QToolButton;
class QWidget;
class SettingsStore;
class SlideWindows;
class TFrmSlide;

// The frame's controls that serve whichever picture window is active.
struct SlideControls {
    QWidget* panel = nullptr;
    QToolButton* rewind = nullptr;
    QToolButton* back = nullptr;
    QToolButton* play = nullptr;
    QToolButton* next = nullptr;
    QToolButton* forward = nullptr;
    QComboBox* delay = nullptr;
    QAction* sortList = nullptr;
    QAction* random = nullptr;
    QAction* loop = nullptr;
    // "Sort by": one of them checked.
    QAction* sortByPath = nullptr;
    QAction* sortByName = nullptr;
    QAction* sortByCaptureTime = nullptr;
};

// Opening pictures into windows and stepping through them: the navigation
// panel, the slide-show options and random order. Every way of opening
// (command line, open dialog, drop, another process) comes through here.
class SlideShow : public QObject, public SlideContext {
    Q_OBJECT
public:
    // errorParent: where error boxes of the picture windows belong.
    SlideShow(SlideWindows& windows, const SlideControls& controls, QWidget* errorParent);
    ~SlideShow() override;

    bool RandomOrder = false;

    SlideWindows& windows() const override { return m_windows; }
    QWidget* errorParent() const override { return m_errorParent; }
    bool randomOrder() const override { return RandomOrder; }
    bool loops() const override;
    QString delayText() const override;
    void resetDelay() override;
    void setPlayText(const QString& text) override;
    void applyNavigationRule(qsizetype listCount) override;
    void hideNavigation() override;
    void updateNavigationButtons(const TFrmSlide* slide);
    void windowActivated(TFrmSlide* slide) override;
    void addToSlideList(const QString& path, TFrmSlide* window) override;
    QSize shownSize(const TFrmSlide* slide, QSize picture) const override;
    // Who decides the displayed size of a new picture (by default its own).
    std::function<QSize(const TFrmSlide*, QSize)> shownSizeRule;

    // Each path (picture, list file or folder) in a window of its own;
    // afterEach runs once a path's window shows.
    void openPaths(const QStringList& paths, const std::function<void()>& afterEach = {});
    // All paths in one new window, the last one's pictures first.
    void openInOneWindow(const QStringList& paths);

    void randomClicked();
    // The order sorted lists take ("Sort by"), as the checked item says:
    // remembered, and the open windows' sorted lists take it at once, each
    // staying on its picture.
    void sortByChosen();
    PictureOrder sortOrder() const { return m_order; }
    void readSettings(SettingsStore& settings);
    // The navigation controls, acting on the active window.
    void rewind();
    void back();
    void play();
    void next();
    void forward();
    void delayChanged();
    // The Slide Show menu's filter items, in RatingFilter order; they show
    // the active window's filter.
    QList<QAction*> filterItems;
    // Gives the active window the filter of that item.
    void setFilter(int item);

Q_SIGNALS:
    // A list file was read; its last picture's folder.
    void listFileRead(const QString& folder);
    // The shared controls serve this window now, or its list changed.
    void windowServed(TFrmSlide* slide);
    // A window's list has taken the capture-time order, read on workers.
    void listReordered(TFrmSlide* window);

private:
    void fillAndShow(TFrmSlide* window);
    void sortWindow(TFrmSlide* window, bool opening);
    void requestCaptureOrder(TFrmSlide* window, bool opening);
    void applyCaptureOrder(TFrmSlide* window, quint64 generation, const QStringList& from,
                           const QStringList& sorted, bool opening);
    void checkOrderItem();
    void onActive(void (TFrmSlide::*command)());

    SlideWindows& m_windows;
    SlideControls m_controls;
    QWidget* m_errorParent;
    PictureOrder m_order = PictureOrder::Path;
    // The newest capture-time request of each window: older results are
    // dropped.
    QHash<const TFrmSlide*, quint64> m_orderRequests;
    quint64 m_lastRequest = 0;
    struct Alive;
    std::shared_ptr<Alive> m_alive;
};
