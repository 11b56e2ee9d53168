/*
 * Draws the toolbar's icons with QPainter, one transparent 16 by 16 pixmap per request. toolIcon
 * sets up the painter and its thin black pen, then the chosen case adds its shapes, calling page
 * or windowFrame for the outlines that two icons share. Nothing is cached, so every call paints
 * anew.
 */
#include "shell/toolicons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The text lines start 3 below the top and stop short of the bottom edge: with top 1.5 and height
// 10, y runs 4.5, 7 and 9.5, and 12 fails the test against 10.5.
void page(QPainter& p, const QRectF& r) {
    p.setBrush(Qt::white);
    p.drawRect(r);
    for (double y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

void windowFrame(QPainter& p, const QRectF& r) {
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 2.5), QColor(0, 0, 128));
}

} // namespace

QIcon toolIcon(ToolIcon which) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    switch (which) {
    case ToolIcon::Open: {
        QPainterPath folder;
        folder.moveTo(1.5, 13.5);
        folder.lineTo(1.5, 3.5);
        folder.lineTo(6, 3.5);
        folder.lineTo(7.5, 5.5);
        folder.lineTo(14.5, 5.5);
        folder.lineTo(14.5, 13.5);
        folder.closeSubpath();
        p.setBrush(QColor(240, 200, 80));
        p.drawPath(folder);
        break;
    }
    case ToolIcon::OpenSlideShow:
        // The back sheet goes first so nearer ones overlap it: the top left corners are (5.5,
        // 1.5), (3.5, 3.5) and (1.5, 5.5), and only the last is blue.
        for (int i = 2; i >= 0; --i) {
            p.setBrush(i == 0 ? QColor(120, 170, 220) : QColor(Qt::white));
            p.drawRect(QRectF(1.5 + 2 * i, 5.5 - 2 * i, 9, 8));
        }
        break;
    case ToolIcon::FitToWindow:
        windowFrame(p, QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(4, 7), QPointF(12, 7));
        p.drawLine(QPointF(4, 7), QPointF(6, 5));
        p.drawLine(QPointF(12, 7), QPointF(10, 5));
        p.drawLine(QPointF(8, 5), QPointF(8, 13));
        break;
    case ToolIcon::WindowToPicture:
        windowFrame(p, QRectF(1.5, 1.5, 13, 13));
        p.setBrush(QColor(120, 170, 220));
        p.drawRect(QRectF(4.5, 6.5, 7, 5));
        break;
    case ToolIcon::Rename:
        page(p, QRectF(1.5, 1.5, 9, 13));
        p.setPen(QPen(QColor(160, 60, 0), 2.5));
        p.drawLine(QPointF(7, 13), QPointF(14, 5));
        break;
    case ToolIcon::Copy:
        page(p, QRectF(1.5, 1.5, 8, 10));
        page(p, QRectF(6.5, 4.5, 8, 10));
        break;
    }
    p.end();
    return QIcon(pm);
}
