// The launch benchmark's reference: a bare Qt Widgets program that shows one
// empty 1920 x 1080 window and reports its first paint as the viewer does.
#include "common/launchclock.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {

class EmptyWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), palette().window());
        reportFirstPicturePaint();
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    EmptyWindow window;
    window.resize(1920, 1080);
    window.show();
    return QApplication::exec();
}
