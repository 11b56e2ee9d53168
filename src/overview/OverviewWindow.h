#pragma once

#include <QListView>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <utility>

class SlideWindows;
class TFrmSlide;
class ThumbnailModel;

// The grid of thumbnails. What it has on screen, and a screen ahead in the
// direction it scrolls, is all it asks its model to make.
class OverviewGrid : public QListView {
    Q_OBJECT
public:
    explicit OverviewGrid(QWidget* parent = nullptr);
    void setThumbnailModel(ThumbnailModel* model);
    // The first and last row on screen (last < first when none).
    std::pair<int, int> visibleRows() const;

Q_SIGNALS:
    // Enter or Return on the selected thumbnail.
    void entered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void askForVisible();

    ThumbnailModel* m_model = nullptr;
    QTimer m_ask;
    bool m_upwards = false;
};

// An overview of one picture window's list, as a window inside the frame:
// the current picture marked, the selection moved by the keys, and the
// picture window's commands acting on the selected picture.
class OverviewWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    OverviewWindow(TFrmSlide* slide, SlideWindows& windows, QWidget* parent = nullptr);

    TFrmSlide* slide() const { return m_slide; }
    OverviewGrid* grid() const { return m_grid; }
    ThumbnailModel* model() const { return m_model; }
    // The selected picture becomes the picture window's current one.
    void makeSelectionCurrent();

public Q_SLOTS:
    // Enter, double click: the selected picture in its window, which comes forward.
    void openSelected();
    // Takes the window's list and current entry as they are now; a
    // selection on the current entry goes along with it.
    void followSlide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int listIndexOf(int row) const;
    bool isPictureCommandKey(const QKeyEvent* key) const;

    QPointer<TFrmSlide> m_slide;
    SlideWindows& m_windows;
    ThumbnailModel* m_model;
    OverviewGrid* m_grid;
};

// The picture window an MDI subwindow stands for when it is an overview.
TFrmSlide* overviewedSlide(const QMdiSubWindow* sub);
