#include "common/launchclock.h"
#include "platform/decoder.h"
#include "platform/fontwarmup.h"
#include "platform/jpegdecode.h"
#include "platform/regularfile.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "shell/handover.h"
#include "shell/icons.h"
#include "shell/warmup.h"
#include "shell/lazyiconstyle.h"
#include "shell/openrequest.h"
#include "slides/listfile.h"
#include "slides/picturecache.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <vector>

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

namespace {

// The command line's first pictures start decoding on the other core before
// their windows open. Measured on two cores, a decode running alongside Qt's
// start or the frame's construction slows them by about as much as it saves,
// so only a picture whose decode outlasts the construction starts before it
// (minPixels); the others start as the frame is shown. Only JPEG files:
// their decoder is in this executable, the others' in a module. List files
// and folders wait for the frame, which reads them with their own checks.
constexpr qint64 kDecodeOutlastsFrame = 4'000'000;

// dbus-launch answers in a few milliseconds when the display has a bus; a
// first one to start may take longer, and then libdbus asks again later.
constexpr int kDisplayBusWaitMs = 50;

void startFirstDecodes(const QStringList& files, qint64 minPixels) {
    constexpr int kEarly = 2;
    // The frame header comes after the EXIF block, which is at most this.
    constexpr qint64 kHeaderBytes = 64 * 1024 + 4096;
    for (qsizetype i = 0; i < files.size() && i < kEarly; ++i) {
        const QString& path = files[i];
        if (openPathKind(path) != OpenPathKind::Picture)
            continue;
        QFile file;
        if (openRegularFile(file, path) != OpenedFile::Regular)
            continue;
        const QByteArray head = file.read(kHeaderBytes);
        const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
        if (!looksLikeJpeg(bytes, head.size()))
            continue;
        // A header past what was read counts as a small picture.
        const QSize size = jpegHeaderSize(bytes, head.size());
        const qint64 pixels = size.isValid() ? qint64(size.width()) * size.height() : 0;
        if (pixels >= minPixels)
            PictureCache::shared().prefetch(path);
    }
}

// Whether a frame already running took the files. A core application is
// enough to ask, so a launch that hands over never pays for the widgets.
bool handedOver(const CommandLine& commandLine, char* program) {
    // The launcher asked already and nobody answered: asking again would
    // only wait out the same limit. Not passed on to what the frame starts.
    const bool askedAlready = qEnvironmentVariableIsSet("KORVANE_HANDOVER_TRIED");
    qunsetenv("KORVANE_HANDOVER_TRIED");
    if (askedAlready || commandLine.newInstance || !sessionBusAvailable())
        return false;
    int argc = 1;
    char* argv[] = {program, nullptr};
    QCoreApplication core(argc, argv);
    return handOverToRunningFrame(commandLine.files, QDir::currentPath());
}

// What the start kept back until the frame is on the screen.
class AfterFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // Once this paint has reached the screen.
            QTimer::singleShot(0, qApp, [] { settleIconTheme(); });
            deleteLater();
        }
        return false;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    markLaunchStage("main");
    // Before any thread starts: the address goes into the environment below.
    const QByteArray displayBus = takeDisplayBusLookup(kDisplayBusWaitMs);
    const CommandLine commandLine = parseCommandLine(programArguments(argc, argv));
    if (commandLine.action != CommandLine::Action::Open)
        return answerCommandLine(commandLine, argc, argv);
    if (handedOver(commandLine, argv[0]))
        return 0;
    markLaunchStage("no_frame_to_hand_over_to");
    // A bus dbus-launch found for the display is not the session's: no
    // launch looks for a frame there.
    const bool serveHandOver = !commandLine.newInstance && sessionBusAvailable();
    if (!displayBus.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", displayBus);

    FontConfigWarmUp fonts;

    // Qt reads its options anywhere in what it is given, also among files
    // after "--": it sees only its own.
    std::vector<QByteArray> qtArgStore;
    for (const QString& arg : commandLine.qtArguments)
        qtArgStore.push_back(arg.toLocal8Bit());
    std::vector<char*> qtArgv;
    for (QByteArray& arg : qtArgStore)
        qtArgv.push_back(arg.data());
    int qtArgc = int(qtArgv.size());
    qtArgv.push_back(nullptr);

    QApplication app(qtArgc, qtArgv.data());
    markLaunchStage("application");
    const SessionBusWarmUp bus;
    startFirstDecodes(commandLine.files, kDecodeOutlastsFrame);
    nameProgram();
    installProgramStyle();
    startFrameWarmUp();
    fonts.finish();
    markLaunchStage("style");
#ifdef Q_OS_UNIX
    closeFrameOnTerminate();
#endif

    createMainWindows(commandLine.files);
    markLaunchStage("windows_built");
    // Closing the frame ends the program even while the preview is showing.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(Form1, &TForm1::frameClosed, &app, &QApplication::quit, Qt::QueuedConnection);
    finishFrameWarmUp();
    Form1->installEventFilter(new AfterFirstPaint(Form1));
    startFirstDecodes(commandLine.files, 0);
    Form1->showMaximized();
    markLaunchStage("frame_shown");
    if (serveHandOver)
        (new FrameBusService(Form1))->serve();
    const int rc = QApplication::exec();
    destroyMainWindows();
    return rc;
}
