/*
 * Gives tests their fixtures: temporary settings and data folders, small files and pictures,
 * answers to dialogs, and a hold on the workers. The dialog helpers poll with timers, because a
 * modal dialog blocks its caller while its own event loop still delivers timer events. They must
 * therefore be set up before the dialog opens.
 */
#include "support/testsupport.h"

#include "common/workers.h"
#include "shell/UImgView.h"
#include "shell/app.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <climits>

namespace {
// Held by pointer for the rest of the process: a local QTemporaryDir would delete its folder as
// soon as the function setting it up returned.
QTemporaryDir* configHome = nullptr;
QTemporaryDir* dataHome = nullptr;
} // namespace

void useTemporaryConfigHome() {
    configHome = new QTemporaryDir;
    qputenv("XDG_CONFIG_HOME", configHome->path().toLocal8Bit());
    // The journal of file operations lives there.
    dataHome = new QTemporaryDir;
    qputenv("XDG_DATA_HOME", dataHome->path().toLocal8Bit());
}

QString settingsFilePath() {
    return QDir(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")))
        .filePath(QStringLiteral("Quorvell/Korvane.conf"));
}

QStringList filesBesideJournal(const QString& folder) {
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // Matching by prefix also drops the files SQLite keeps beside a database, such as
    // journal.sqlite-wal.
    files.removeIf(
        [](const QString& name) { return name.startsWith(QLatin1String("journal.sqlite")); });
    return files;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writePicture(const QString& path, int width, int height, QColor color, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, format);
}

WorkersHeld::WorkersHeld() {
    m_count = workerCount();
    // Owned by the holders too: the last one may still be inside release()
    // when this constructor returns.
    const auto started = std::make_shared<QSemaphore>();
    for (int i = 0; i < m_count; ++i)
        startWorker(
            [started, gate = m_gate] {
                started->release();
                gate->acquire();
            },
            INT_MAX);
    // Every thread is taken only once all of them run a holder.
    started->acquire(m_count);
}

// Lets the holders go, one permit for each. The count then drops to zero, so a second call, such
// as the destructor's after an explicit release, adds no permits.
void WorkersHeld::release() {
    m_gate->release(m_count);
    m_count = 0;
}

MessageBoxWatcher::MessageBoxWatcher(QMessageBox::StandardButton answer) : m_answer(answer) {
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxWatcher::poll);
    m_timer.start(20);
}

void MessageBoxWatcher::poll() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // A box can still be open at the next tick, 20 ms later; the property keeps it from being
        // recorded and clicked twice.
        if (!box || !box->isVisible() || box->property("korvaneSeen").toBool())
            continue;
        box->setProperty("korvaneSeen", true);
        m_seen.append({box->windowTitle(), box->text(), box->icon()});
        // A box without the wanted button gets its first one clicked instead, so that it does not
        // block the test.
        QAbstractButton* button = box->button(m_answer);
        if (!button)
            button = box->buttons().value(0);
        // Queued, so the box closes after this loop over the windows has ended and not in the
        // middle of it.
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

// Returns at once; the action runs later from the timer, on the first visible modal widget of
// whatever type. If none shows up in time the action is dropped silently, so a test has to check
// for itself that it ran.
void whenModal(const std::function<void(QWidget*)>& action, int timeoutMs) {
    auto* timer = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // The timer stops before the action, which may run an event loop of its own where
            // another tick would use the deleted clock.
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

bool createAndShowFrame() {
    createMainWindows();
    Form1->resize(800, 600);
    Form1->show();
    Form1->activateWindow();
    return QTest::qWaitForWindowActive(Form1);
}
