#include "platform/wallpapersetter.h"

#include "common/errors.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>
#include <algorithm>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace wallpaper {

namespace {

[[noreturn]] void fail(const QString& desktop, const QString& tried, const QString& why) {
    throw KorvaneError(QStringLiteral("The wallpaper could not be set on %1.\nTried: %2\n%3\n"
                                      "The desktop keeps its wallpaper.")
                           .arg(desktop, tried, why));
}

QString whyFailed(const ToolResult& r) {
    if (!r.ran)
        return r.error;
    const QString said = r.error.trimmed().isEmpty() ? r.output.trimmed() : r.error.trimmed();
    return QStringLiteral("It ended with code %1%2")
        .arg(r.exitCode)
        .arg(said.isEmpty() ? QString() : QStringLiteral(": ") + said);
}

ToolResult mustRun(const QString& desktop, const QString& program, const QStringList& args,
                   const Limit& limit) {
    ToolResult r = runTool(program, args, limit);
    if (!r.ok())
        fail(desktop, r.command, whyFailed(r));
    return r;
}

#ifndef Q_OS_WIN

// GVariant text for a string, as gsettings parses it.
QString gvariantString(QString s) {
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + s + u'\'';
}

// The string gsettings printed as GVariant text ('...' or "..."), unescaped.
QString fromGVariantText(const QString& printed) {
    const QString t = printed.trimmed();
    if (t.size() < 2 || (t.front() != u'\'' && t.front() != u'"') || t.back() != t.front())
        return t;
    QString out;
    for (qsizetype i = 1; i + 1 < t.size(); ++i) {
        if (t[i] == u'\\' && i + 2 < t.size()) {
            const QChar c = t[++i];
            out += c == u'n' ? QChar(u'\n') : c == u't' ? QChar(u'\t') : c;
        } else {
            out += t[i];
        }
    }
    return out;
}

// Each desktop's own name for a placement, in the order of Placement.
struct PlacementNames {
    const char* gnome;
    const char* xfce;
};
constexpr PlacementNames kPlacementNames[] = {
    {"centered", "1"}, {"zoom", "5"}, {"wallpaper", "2"}, {"scaled", "4"}};

QString gnomeOption(Placement placement) {
    return QLatin1String(kPlacementNames[int(placement)].gnome);
}

QString xfceStyle(Placement placement) {
    return QLatin1String(kPlacementNames[int(placement)].xfce);
}

// One value in a desktop's settings store.
struct Setting {
    // What a failed first read means. Fail: the setting must be there.
    // Skip: leave it alone when the tool ran and said no (an older desktop
    // without the key); a crash or time-out still fails. Create: the caller
    // knows it is absent; it is made new, and removed again on restore.
    enum Missing { Fail, Skip, Create };
    Setting(const QString& scope_, const QString& key_, const QString& value_,
            const QString& type_ = {}, Missing missing = Fail)
        : scope(scope_), key(key_), value(value_), type(type_), whenMissing(missing) {}
    QString scope; // gsettings schema; unused by xfconf
    QString key;
    QString value; // what it becomes, as plain text
    QString type;  // xfconf type for a property made new
    Missing whenMissing;
    // Found on reading first: its old value, printed as the tool prints it.
    bool existed = false;
    QString old;
};

// How one settings tool is asked to read, write and reset a setting.
struct SettingsTool {
    QString desktop;
    QString program;
    QStringList (*get)(const Setting&);
    // raw: value is the tool's own printed form, as read before.
    QStringList (*set)(const Setting&, const QString& value, bool raw);
    QStringList (*reset)(const Setting&);
    QString (*parse)(const QString& printed);
};

// Reads the old values first (which also finds a missing schema before
// anything is written), writes, reads back, and puts the old values back
// when anything did not take: `gsettings set` without a session bus exits 0
// and stores nothing. Only what was written is put back.
Undo applySettings(const SettingsTool& tool, QList<Setting> settings, const Limit& work,
                   const Limit& cleanup) {
    for (qsizetype i = 0; i < settings.size(); ++i) {
        Setting& s = settings[i];
        const ToolResult r = runTool(tool.program, tool.get(s), work);
        s.existed = r.ok();
        s.old = r.output.trimmed();
        if (r.ok() || s.whenMissing == Setting::Create)
            continue;
        if (s.whenMissing == Setting::Fail || !r.ran)
            fail(tool.desktop, r.command, whyFailed(r));
        settings.removeAt(i--);
    }
    const auto restore = [tool, settings](qsizetype count, const Limit& limit) {
        bool all = true;
        for (qsizetype i = 0; i < count; ++i) {
            const Setting& s = settings[i];
            const auto args = s.existed ? tool.set(s, s.old, true) : tool.reset(s);
            all = runTool(tool.program, args, limit).ok() && all;
        }
        return all;
    };
    for (qsizetype i = 0; i < settings.size(); ++i) {
        const Setting& s = settings[i];
        const ToolResult r = runTool(tool.program, tool.set(s, s.value, false), work);
        if (!r.ok()) {
            // A write cut off by the limit may have taken all the same.
            restore(i + 1, cleanup);
            fail(tool.desktop, r.command, whyFailed(r));
        }
    }
    for (const Setting& s : std::as_const(settings)) {
        const ToolResult r = runTool(tool.program, tool.get(s), work);
        if (!r.ok() || tool.parse(r.output) != s.value) {
            restore(settings.size(), cleanup);
            const QString tried =
                (QStringList{tool.program} + tool.set(s, s.value, false)).join(u' ');
            fail(tool.desktop, tried,
                 r.ok() ? QStringLiteral("Read back, %1 is %2: the setting did not take (is "
                                         "the session bus running?).")
                              .arg(s.key, r.output.trimmed())
                        : whyFailed(r));
        }
    }
    return [restore, count = settings.size()](const Limit& limit) { return restore(count, limit); };
}

SettingsTool gsettingsTool(const QString& desktop) {
    return {desktop,
            QStringLiteral("gsettings"),
            [](const Setting& s) {
                return QStringList{"get", s.scope, s.key};
            },
            [](const Setting& s, const QString& v, bool raw) {
                return QStringList{"set", s.scope, s.key, raw ? v : gvariantString(v)};
            },
            [](const Setting& s) {
                return QStringList{"reset", s.scope, s.key};
            },
            fromGVariantText};
}

Undo setGnomeFamily(const QString& desktop, const QString& schema, const QString& file,
                    Placement placement, const Limit& work, const Limit& cleanup) {
    const QString uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    return applySettings(gsettingsTool(desktop),
                         {Setting(schema, "picture-uri", uri),
                          // Only since GNOME 42.
                          Setting(schema, "picture-uri-dark", uri, {}, Setting::Skip),
                          Setting(schema, "picture-options", gnomeOption(placement))},
                         work, cleanup);
}

Undo setMate(const QString& file, Placement placement, const Limit& work, const Limit& cleanup) {
    const QString schema = QStringLiteral("org.mate.background");
    return applySettings(gsettingsTool(QStringLiteral("MATE")),
                         {Setting(schema, "picture-filename", file),
                          Setting(schema, "picture-options", gnomeOption(placement))},
                         work, cleanup);
}

// Every monitor and workspace has its own last-image property; each gets
// the picture, and its image-style beside it the placement. The listing
// says which properties exist: only one it lacks may be made new (and
// removed on restore), whatever a later read of it ends with.
Undo setXfce(const QString& file, Placement placement, const Limit& work, const Limit& cleanup) {
    const QString desktop = QStringLiteral("XFCE");
    const ToolResult list =
        mustRun(desktop, QStringLiteral("xfconf-query"), {"-c", "xfce4-desktop", "-l"}, work);
    QStringList listed;
    for (const QString& line : list.output.split(u'\n', Qt::SkipEmptyParts))
        listed.append(line.trimmed());
    QList<Setting> settings;
    for (const QString& image : std::as_const(listed)) {
        if (!image.endsWith(QLatin1String("/last-image")))
            continue;
        const QString style = image.chopped(qsizetype(strlen("last-image"))) + "image-style";
        settings.append(Setting({}, image, file, "string", Setting::Fail));
        settings.append(Setting({}, style, xfceStyle(placement), "int",
                                listed.contains(style) ? Setting::Fail : Setting::Create));
    }
    if (settings.isEmpty())
        fail(desktop, list.command, QStringLiteral("No monitor has a last-image property."));
    const SettingsTool xfconf = {desktop,
                                 QStringLiteral("xfconf-query"),
                                 [](const Setting& s) {
                                     return QStringList{"-c", "xfce4-desktop", "-p", s.key};
                                 },
                                 [](const Setting& s, const QString& v, bool) {
                                     return QStringList{"-c", "xfce4-desktop", "-p", s.key, "-n",
                                                        "-t", s.type,          "-s", v};
                                 },
                                 [](const Setting& s) {
                                     return QStringList{"-c", "xfce4-desktop", "-p", s.key, "-r"};
                                 },
                                 [](const QString& printed) { return printed.trimmed(); }};
    return applySettings(xfconf, settings, work, cleanup);
}

Undo setKde(const QString& file, const Limit& work) {
    // Plasma keeps the setting inside the running shell; the tool reports
    // whether the shell took it, and cannot tell what it showed before.
    mustRun(QStringLiteral("KDE Plasma"), QStringLiteral("plasma-apply-wallpaperimage"), {file},
            work);
    return [](const Limit&) { return false; };
}

#else

// The registry values exactly as the desktop reads them; nothing is created
// when the key is missing, and the style only where it is present already.
Undo setWindows(const QString& file, Placement placement) {
    const std::wstring path = QDir::toNativeSeparators(file).toStdWString();
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\desktop", 0,
                      KEY_QUERY_VALUE | KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        auto put = [key](const wchar_t* name, const std::wstring& value) {
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(wchar_t)));
        };
        put(L"Wallpaper", path);
        put(L"TileWallpaper", placement == Placement::Tiled ? L"1" : L"0");
        if (RegQueryValueExW(key, L"WallpaperStyle", nullptr, nullptr, nullptr, nullptr) ==
            ERROR_SUCCESS)
            put(L"WallpaperStyle", placement == Placement::Zoomed   ? L"10"
                                   : placement == Placement::Scaled ? L"6"
                                                                    : L"0");
        RegCloseKey(key);
    }
    // SPI_SETDESKWALLPAPER; the registry above already holds the settings.
    std::wstring param = path;
    if (!SystemParametersInfoW(20, 0, param.data(), 0))
        fail(QStringLiteral("Windows"),
             QStringLiteral("SystemParametersInfo(20, 0, %1, 0)").arg(file),
             QStringLiteral("It failed with error %1.").arg(GetLastError()));
    // Windows keeps its own copy of the picture; the old settings are not kept.
    return [](const Limit&) { return false; };
}

#endif

} // namespace

Desktop desktopFromXdg(const QString& xdgCurrentDesktop) {
    for (const QString& part : xdgCurrentDesktop.split(u':', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toLower();
        if (name == u"gnome" || name == u"ubuntu" || name == u"budgie" || name == u"unity" ||
            name == u"gnome-classic" || name == u"gnome-flashback")
            return Desktop::Gnome;
        if (name == u"x-cinnamon" || name == u"cinnamon")
            return Desktop::Cinnamon;
        if (name == u"mate")
            return Desktop::Mate;
        if (name == u"xfce")
            return Desktop::Xfce;
        if (name == u"kde")
            return Desktop::Kde;
    }
    return Desktop::Unknown;
}

Desktop currentDesktop() {
#ifdef Q_OS_WIN
    return Desktop::Windows;
#else
    return desktopFromXdg(QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")));
#endif
}

Undo setDesktopWallpaper(const QString& file, Placement placement, const Limit& work,
                         const Limit& cleanup) {
    switch (currentDesktop()) {
#ifdef Q_OS_WIN
    case Desktop::Windows:
        Q_UNUSED(work)
        Q_UNUSED(cleanup)
        return setWindows(file, placement);
#else
    case Desktop::Gnome:
        return setGnomeFamily(QStringLiteral("GNOME"),
                              QStringLiteral("org.gnome.desktop.background"), file, placement, work,
                              cleanup);
    case Desktop::Cinnamon:
        return setGnomeFamily(QStringLiteral("Cinnamon"),
                              QStringLiteral("org.cinnamon.desktop.background"), file, placement,
                              work, cleanup);
    case Desktop::Mate:
        return setMate(file, placement, work, cleanup);
    case Desktop::Xfce:
        return setXfce(file, placement, work, cleanup);
    case Desktop::Kde:
        return setKde(file, work);
#endif
    default:
        break;
    }
    const QString name = QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP"));
    throw KorvaneError(
        QStringLiteral("The wallpaper could not be set: the desktop \"%1\" is not one Korvane "
                       "knows (GNOME, Ubuntu, Budgie, Unity, Cinnamon, MATE, XFCE, KDE Plasma). "
                       "Nothing was run; the desktop keeps its wallpaper.\nThe picture is saved "
                       "as %2.")
            .arg(name.isEmpty() ? QStringLiteral("(not named)") : name, file));
}

ToolResult runTool(const QString& program, const QStringList& arguments, const Limit& limit) {
    ToolResult r;
    r.command = (QStringList{program} + arguments).join(u' ');
    const auto stopped = [&] { return limit.stop && limit.stop->load(); };
    const auto whyStopped = [&] {
        return stopped() ? QStringLiteral("%1 was stopped: the export was cancelled.").arg(program)
                         : QStringLiteral("%1 was stopped: the time limit of %2 seconds for the "
                                          "whole export ran out.")
                               .arg(program, QString::number(limit.totalMs / 1000.0));
    };
    if (stopped() || limit.deadline.hasExpired()) {
        r.error = whyStopped();
        return r;
    }
    // Waits in short steps while a stop flag may be raised.
    const auto step = [&] {
        const qint64 left = limit.deadline.remainingTime();
        if (!limit.stop)
            return int(left);
        return int(left < 0 ? 100 : std::min<qint64>(left, 100));
    };
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    bool started = process.waitForStarted(step());
    while (!started && process.state() == QProcess::Starting && !stopped() &&
           !limit.deadline.hasExpired())
        started = process.waitForStarted(step());
    if (!started && process.state() != QProcess::Starting) {
        r.error = QStringLiteral("%1 could not be started (is it installed?): %2")
                      .arg(program, process.errorString());
        return r;
    }
    bool finished = started && process.waitForFinished(step());
    while (!finished && process.state() != QProcess::NotRunning && !stopped() &&
           !limit.deadline.hasExpired())
        finished = process.waitForFinished(step());
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        r.error = whyStopped();
        return r;
    }
    r.ran = process.exitStatus() == QProcess::NormalExit;
    r.exitCode = process.exitCode();
    r.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    r.error = QString::fromLocal8Bit(process.readAllStandardError());
    if (!r.ran)
        r.error = QStringLiteral("%1 crashed.").arg(program);
    return r;
}

ToolResult runTool(const QString& program, const QStringList& arguments, int timeoutMs) {
    return runTool(program, arguments, Limit{QDeadlineTimer(timeoutMs), timeoutMs, nullptr});
}

} // namespace wallpaper
