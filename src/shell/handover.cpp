#include "shell/handover.h"

#include "platform/launchfeedback.h"
#include "shell/UImgView.h"
#include "shell/busname.h"
#include "shell/openrequest.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>
#include <QWindow>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const QString kService = QLatin1String(busname::kService);
const QString kPath = QLatin1String(busname::kPath);
const QString kInterface = QLatin1String(busname::kInterface);
const QString kClientConnection = QStringLiteral("korvane-handover");
using busname::kAnswerMs;

// What the desktop gave this launch to raise a window with.
QVariantMap activationData() {
    QVariantMap data;
    const QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (!token.isEmpty())
        data.insert(QStringLiteral("activation-token"), token);
    const QString startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!startupId.isEmpty())
        data.insert(QStringLiteral("desktop-startup-id"), startupId);
    return data;
}

} // namespace

bool sessionBusAvailable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

QByteArray takeDisplayBusLookup(int waitMs) {
    const QByteArray note = qgetenv(busname::kDisplayBusLookup);
    if (note.isNull())
        return {};
    qunsetenv(busname::kDisplayBusLookup);
#ifdef Q_OS_UNIX
    const QList<QByteArray> fields = note.split(' ');
    bool fdOk = false, pidOk = false;
    const int fd = fields.size() == 2 ? fields[0].toInt(&fdOk) : -1;
    const pid_t pid = fields.size() == 2 ? pid_t(fields[1].toInt(&pidOk)) : 0;
    struct stat st {};
    // Only the pipe the launcher left: any other descriptor is not ours to read or close.
    if (!fdOk || !pidOk || fd <= 2 || pid <= 0 || ::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return {};
    // The address, a NUL, then the bus's process and window ids.
    QByteArray out;
    bool ended = false;
    QDeadlineTimer limit(waitMs);
    while (!ended) {
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(limit.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || out.size() > 4096)
            ended = true;
        else
            out.append(chunk, n);
    }
    if (!ended) {
        // Too late: left open, so that dbus-launch, perhaps starting the
        // display's bus, still writes its answer instead of dying on a
        // broken pipe halfway. Not passed on to what the frame starts.
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        return {};
    }
    ::close(fd);
    int status = 0;
    const bool exited = ::waitpid(pid, &status, 0) == pid;
    const qsizetype nul = out.indexOf('\0');
    if (!exited || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || nul <= 0)
        return {};
    return out.left(nul);
#else
    Q_UNUSED(waitMs);
    return {};
#endif
}

bool handOverToRunningFrame(const QStringList& files, const QString& workingDir) {
    bool answered = false;
    {
        QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, kClientConnection);
        if (bus.isConnected()) {
            QDBusMessage call;
            if (files.isEmpty()) {
                call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                      QStringLiteral("Activate"));
                call << activationData();
            } else {
                // The frame runs elsewhere: it must not read our relative
                // paths against its own working directory.
                const QDir base(workingDir);
                QStringList uris;
                for (const QString& file : files)
                    uris << QUrl::fromLocalFile(QDir::cleanPath(base.absoluteFilePath(file)))
                                .toString(QUrl::FullyEncoded);
                call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                      QStringLiteral("Open"));
                call << uris << activationData();
            }
            // No frame started by the bus: this process is already one.
            call.setAutoStartService(false);
            const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerMs);
            answered = reply.type() == QDBusMessage::ReplyMessage;
        }
    }
    QDBusConnection::disconnectFromBus(kClientConnection);
    return answered;
}

FrameBusService::FrameBusService(TForm1* frame) : QObject(frame), m_frame(frame) {}

FrameBusService::~FrameBusService() {
    if (!m_serving)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
}

bool FrameBusService::serve() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots))
        return false;
    // Never queued for the name: a launch that found no frame answering
    // starts one of its own, and that frame then serves no hand-over.
    if (bus.interface()
            ->registerService(kService, QDBusConnectionInterface::DontQueueService,
                              QDBusConnectionInterface::DontAllowReplacement)
            .value() != QDBusConnectionInterface::ServiceRegistered) {
        bus.unregisterObject(kPath);
        return false;
    }
    m_serving = true;
    return true;
}

void FrameBusService::Activate(const QVariantMap& platformData) {
    raiseFrame(platformData);
}

void FrameBusService::Open(const QStringList& uris, const QVariantMap& platformData) {
    QList<QUrl> urls;
    for (const QString& uri : uris)
        urls << QUrl(uri);
    const QStringList paths = localDropPaths(urls);
    raiseFrame(platformData);
    // After the answer has gone out, so the launch that asked ends at once
    // and does not wait for the pictures to decode.
    QMetaObject::invokeMethod(
        m_frame, [frame = m_frame, paths] { frame->openPaths(paths); }, Qt::QueuedConnection);
}

void FrameBusService::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
    // The menu entry names no actions.
}

void FrameBusService::raiseFrame(const QVariantMap& platformData) {
    const QString startupId = platformData.value(QStringLiteral("desktop-startup-id")).toString();
    m_frame->setWindowState(m_frame->windowState() & ~Qt::WindowMinimized);
    m_frame->show();
    m_frame->raise();
    QWindow* window = m_frame->windowHandle();
    if (qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (!activateWithLaunchTime(window, startupIdTime(startupId)))
            m_frame->activateWindow();
        // The desktop shows the launch as busy until told it is done, and
        // it started no window of its own that would tell.
        endLaunchFeedback(window, startupId);
        return;
    }
    // Wayland raises a window only with the token of the launch that asked;
    // Qt's shell integration takes it from here as the window activates.
    QString token;
    for (const char* key : {"activation-token", "activation-startup-id", "desktop-startup-id"}) {
        token = platformData.value(QLatin1String(key)).toString();
        if (!token.isEmpty())
            break;
    }
    if (!token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    m_frame->activateWindow();
    // Qt leaves it where the compositor has no activation to hand it to, and
    // a program the frame starts later must not come forward with it.
    if (!token.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
}
