#include "shell/warmup.h"

#include "files/journal.h"
#include "shell/icons.h"

#include <QApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QIcon>
#include <QStyle>
#include <thread>

namespace {

// Joined at exit too, should the program end before it waits for it.
struct JoinedThread {
    std::thread thread;
    ~JoinedThread() {
        if (thread.joinable())
            thread.join();
    }
};

JoinedThread warmUp;

} // namespace

void startFrameWarmUp() {
    if (warmUp.thread.joinable())
        return;
    // The platform theme names the icon theme, perhaps through a toolkit
    // bound to this thread; asked here, the loader keeps the answer.
    (void)QIcon::themeName();
    // Most themes have none of the tool bar's icons; reading one that
    // is remembered so waits for the first paint.
    const bool skipTheme = iconThemeRememberedEmpty();
    setIconThemeReadGuard(&finishFrameWarmUp);
    skipIconThemeUntilSettled(skipTheme);
    // The size the tool bar's buttons draw their icons at.
    const int actionSize = qRound(QApplication::style()->pixelMetric(QStyle::PM_ButtonIconSize) *
                                  qApp->devicePixelRatio());
    warmUp.thread = std::thread([skipTheme, actionSize] {
        Journal::loadDriver();
        // Qt keeps what the theme gave for each name; the main thread's
        // lookups then find it there. The names it lacks get our drawings.
        QStringList own;
        for (const QString& name : toolBarIconNames())
            if (skipTheme || QIcon::fromTheme(name).isNull())
                own.append(name);
        prerenderOwnIcons(own, actionSize);
    });
}

void finishFrameWarmUp() {
    if (warmUp.thread.joinable())
        warmUp.thread.join();
}

SessionBusWarmUp::SessionBusWarmUp() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        m_thread = std::thread([] { (void)QDBusConnection::sessionBus().isConnected(); });
}

SessionBusWarmUp::~SessionBusWarmUp() {
    if (m_thread.joinable())
        m_thread.join();
}
