#pragma once

#include "slides/slidecontext.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QAction;
class QComboBox;
class QToolButton;
class QWidget;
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
};

// Opening pictures into windows and stepping through them: the navigation
// panel, the slide-show options and random order. Every way of opening
// (command line, open dialog, drop, another process) comes through here.
class SlideShow : public QObject, public SlideContext {
    Q_OBJECT
public:
    // errorParent: where error boxes of the picture windows belong.
    SlideShow(SlideWindows& windows, const SlideControls& controls, QWidget* errorParent);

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
    // The navigation controls, acting on the active window.
    void rewind();
    void back();
    void play();
    void next();
    void forward();
    void delayChanged();

Q_SIGNALS:
    // A list file was read; its last picture's folder.
    void listFileRead(const QString& folder);
    // The shared controls serve this window now, or its list changed.
    void windowServed(TFrmSlide* slide);

private:
    void fillAndShow(TFrmSlide* window);
    void onActive(void (TFrmSlide::*command)());

    SlideWindows& m_windows;
    SlideControls m_controls;
    QWidget* m_errorParent;
};
