// The frame's own commands: closing, arranging the picture windows, the
// slide-show options, the about box and what the keyboard map does.
#include "shell/UImgView.h"

#include "scaling/ScalingCommands.h"
#include "shell/Keyboard.h"
#include "slides/UMDISlide.h"

#include <QAction>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>

void TForm1::Exit1Click() {
    close();
}

void TForm1::CloseAll1Click() {
    const QList<QMdiSubWindow*> subs = MdiArea->subWindowList(QMdiArea::CreationOrder);
    // The list is a copy, so closing a window shifts no index; the newest window goes first.
    for (qsizetype i = subs.size() - 1; i >= 0; --i)
        subs[i]->close();
}

// One slot serves two commands: sent by Tile1 it stacks the windows in rows, and from any other
// sender it sets them side by side. Minimized and hidden windows take no share of the area.
void TForm1::Tile1Click() {
    const bool horizontal = sender() == Tile1;
    QList<QMdiSubWindow*> subs;
    for (QMdiSubWindow* sub : MdiArea->subWindowList(QMdiArea::CreationOrder))
        if (!sub->isMinimized() && sub->isVisible())
            subs << sub;
    if (subs.isEmpty())
        return;
    const QRect area = MdiArea->viewport()->rect();
    const int n = int(subs.size());
    for (int i = 0; i < n; ++i) {
        QRect r;
        if (horizontal) {
            // Both edges are computed from the index instead of adding up a rounded height, so
            // neighbours meet without a gap and the last one ends at the area's edge. With a
            // height of 100 and three windows the edges are 0, 33, 66 and 100, which gives heights
            // of 33, 33 and 34.
            const int top = area.height() * i / n;
            const int bottom = area.height() * (i + 1) / n;
            r = QRect(0, top, area.width(), bottom - top);
        } else {
            const int left = area.width() * i / n;
            const int right = area.width() * (i + 1) / n;
            r = QRect(left, 0, right - left, area.height());
        }
        // A maximized window has to leave that state before it can take its share as an ordinary
        // window.
        if (subs[i]->isMaximized())
            subs[i]->showNormal();
        subs[i]->setGeometry(r);
    }
}

void TForm1::Cascade1Click() {
    MdiArea->cascadeSubWindows();
}

void TForm1::ArrangeAll1Click() {
    // Minimized windows line up along the bottom edge, left to right.
    const QRect area = MdiArea->viewport()->rect();
    int x = 0;
    // QRect::bottom() is the last row inside the rectangle, so one more gives the edge that the
    // windows stand on.
    int y = area.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* sub : MdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized())
            continue;
        const QSize s = sub->size();
        // A window that no longer fits starts a new row above. In an area 500 wide, windows of 200
        // go to x 0 and 200; the third would end at 600, so it wraps to 0. The test for x > 0 lets
        // a window wider than the whole area keep its row instead of leaving an empty one below
        // it.
        if (x > 0 && x + s.width() > area.width()) {
            x = 0;
            // The next row stands on top of the tallest window of the row just filled.
            y -= rowHeight;
            rowHeight = 0;
        }
        rowHeight = qMax(rowHeight, s.height());
        sub->move(x, y - s.height());
        x += s.width();
    }
}

void TForm1::SortList1Click() {
    // The check mark is the whole state; the open commands read it.
}

void TForm1::Loop1Click() {
    // The check mark is the whole state; stepping reads it.
}

void TForm1::About1Click() {
    const QString text = QStringLiteral("Korvane, by the Korvane developers\n"
                                        "This is the first beta release of Korvane.\n"
                                        "You can download the newest version from\n"
                                        "     https://korvane.example.org/\n"
                                        "as soon as it is released.\n"
                                        "\n"
                                        "For more information mail to :\n"
                                        "     korvane@example.org");
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok,
                    this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.exec();
}

// Called by the frame's KeyPreview and by the keyDown signal of each picture window, so it acts on
// the active slide and not on a sender.
void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    Q_UNUSED(shift); // Shift+Left acts like Left.
    Qt::Orientation orientation;
    int delta;
    // Scroll keys end here even when no slide is active, so the switch below doesn't see them.
    if (scrollStep(key, &orientation, &delta)) {
        if (TFrmSlide* slide = activeSlide()) {
            QScrollBar* bar = orientation == Qt::Horizontal
                                  ? slide->ScrollBox1->horizontalScrollBar()
                                  : slide->ScrollBox1->verticalScrollBar();
            // The bar keeps the position within its range.
            bar->setValue(bar->value() + delta);
            // Reported after the bar has moved, because windows that follow must take the new
            // position.
            m_scaling->scrolled(slide);
        }
        return;
    }
    switch (key) {
    case Qt::Key_Minus:
        SBtnZoomOutClick();
        return;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        SBtnZoomInClick();
        return;
    case Qt::Key_F1:
        CBSize->setEditText(QStringLiteral("100%"));
        CBSizeChange();
        return;
    default:
        if (key >= Qt::Key_F2 && key <= Qt::Key_F12)
            CBSizeChange();
        return;
    }
}

// Receives the typed text one character at a time: Enter gives a carriage return and steps
// forward, Backspace steps back, and other characters do nothing.
void TForm1::FormKeyPress(QChar key) {
    if (key == u'\r')
        SBNextClick();
    else if (key == u'\b')
        SBBackClick();
}
