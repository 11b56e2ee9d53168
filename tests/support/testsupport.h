#pragma once

#include "shell/lazyiconstyle.h"

#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QSemaphore>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <functional>

// Points the settings store and the per-user data (the journal) at fresh
// temporary folders. Must run before the first settings access of the
// process, as Qt caches the folder.
void useTemporaryConfigHome();
// The settings file the program writes under that folder.
QString settingsFilePath();

// The files in folder, hidden ones too, but for the journal of file
// operations, which shares the per-user data folder.
QStringList filesBesideJournal(const QString& folder);

// Writes a solid picture; format from the file name's suffix unless given.
// Whole-file helpers for fixtures; an unreadable file reads as "<unreadable>",
// which no fixture holds.
bool writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);

bool writePicture(const QString& path, int width, int height, QColor color = Qt::red,
                  const char* format = nullptr);

// Answers message boxes as they appear (also nested in modal loops) and
// records what they said.
class MessageBoxWatcher : public QObject {
    Q_OBJECT
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };
    explicit MessageBoxWatcher(QMessageBox::StandardButton answer = QMessageBox::Ok);
    void setAnswer(QMessageBox::StandardButton answer) { m_answer = answer; }
    const QList<Seen>& seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

private:
    void poll();
    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
    QList<Seen> m_seen;
};

// Cancels every modal dialog as it opens, for tests that press keys whose
// commands ask first.
class ModalCanceller : public QObject {
    Q_OBJECT
public:
    ModalCanceller();
    int cancelled() const { return m_cancelled; }

private:
    QTimer m_timer;
    int m_cancelled = 0;
};

// Creates the main windows and shows the frame at 800 x 600, waiting until
// it is the active window; false when it never became active.
bool createAndShowFrame();

// Runs action when the next modal dialog of the given type is open.
void whenModal(const std::function<void(QWidget*)>& action, int timeoutMs = 5000);

// Keeps every decoding worker busy until released, so a decode started
// meanwhile waits: the test sees a window before its pixels.
class WorkersHeld {
public:
    WorkersHeld();
    ~WorkersHeld() { release(); }
    void release();

private:
    // Shared with the holders: a holder may still be inside acquire() when
    // the test's frame, and this object with it, is gone.
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_count = 0;
};

// A test main that keeps the program's settings away from the real ones.
#define KORVANE_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char** argv) {                                                              \
        useTemporaryConfigHome();                                                                  \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        installProgramStyle();                                                                     \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
