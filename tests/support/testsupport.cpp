#include "support/testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPainter>
#include <QPushButton>

namespace {
QTemporaryDir* configHome = nullptr;
}

void useTemporaryConfigHome() {
    configHome = new QTemporaryDir;
    qputenv("XDG_CONFIG_HOME", configHome->path().toLocal8Bit());
}

QString settingsFilePath() {
    return QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")))
        .filePath(QStringLiteral("Quorvell/Korvane.conf"));
}

bool writePicture(const QString& path, int width, int height, QColor color, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, format);
}

MessageBoxWatcher::MessageBoxWatcher(QMessageBox::StandardButton answer) : m_answer(answer) {
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxWatcher::poll);
    m_timer.start(20);
}

void MessageBoxWatcher::poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() || box->property("korvaneSeen").toBool())
            continue;
        box->setProperty("korvaneSeen", true);
        m_seen.append({box->windowTitle(), box->text(), box->icon()});
        QAbstractButton* button = box->button(m_answer);
        if (!button)
            button = box->buttons().value(0);
        if (button)
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    }
}

ModalCanceller::ModalCanceller() {
    connect(&m_timer, &QTimer::timeout, this, [this] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            ++m_cancelled;
            dialog->reject();
        }
    });
    m_timer.start(10);
}

void whenModal(const std::function<void(QWidget*)>& action, int timeoutMs) {
    auto* timer = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            delete elapsed;
            action(modal);
        } else if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            delete elapsed;
        }
    });
    timer->start(10);
}
