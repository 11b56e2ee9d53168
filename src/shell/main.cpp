#include "shell/UImgView.h"
#include "shell/app.h"
#include "shell/openrequest.h"

#include <QApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};

void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// A session ending (SIGTERM) or Ctrl+C closes the frame the normal way, so
// the settings are written as on any other exit.
void closeFrameOnTerminate() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(signalPipe[0], &byte, 1);
        if (Form1)
            Form1->close();
        else
            QApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
} // namespace
#endif

int main(int argc, char* argv[]) {
    const CommandLine commandLine = parseCommandLine(programArguments(argc, argv));
    if (commandLine.action != CommandLine::Action::Open)
        return answerCommandLine(commandLine, argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    // No display name: Qt would append it to every window title on X11.
    QApplication::setOrganizationName(QStringLiteral("Quorvell"));
#ifdef Q_OS_UNIX
    closeFrameOnTerminate();
#endif

    createMainWindows(commandLine.files);
    // Closing the frame ends the program even while the preview is showing.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(Form1, &TForm1::frameClosed, &app, &QApplication::quit, Qt::QueuedConnection);
    Form1->showMaximized();
    const int rc = QApplication::exec();
    destroyMainWindows();
    return rc;
}
