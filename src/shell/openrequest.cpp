#include "shell/openrequest.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>

namespace {

struct QtOption {
    const char* name;
    bool takesValue;
};

// The options QGuiApplication, QApplication and the X11 platform read
// themselves. They pass through our parser untouched, so "-style fusion"
// does not open a picture called "fusion".
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"geometry", true},
    {"qwindowtitle", true},
    {"title", true},
    {"qwindowicon", true},
    {"icon", true},
    {"session", true},
    {"display", true},
    {"name", true},
    {"visual", true},
    {"style", true},
    {"stylesheet", true},
    {"qmljsdebugger", true},
    {"reverse", false},
    {"testability", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

void describe(QCommandLineParser& parser) {
    // "-platform" is one word, as Qt's own options are, not -p -l -a ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Picture viewer and sorter. Each picture, list file (.txt, .plt, one "
                       "picture path a line) or folder opens in a window of its own."));
    // Not addHelpOption(): its --help-all would list Qt's options, which
    // only QCommandLineParser::process() can print.
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays this help.")));
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        QStringLiteral("new-instance"),
        QStringLiteral("Starts a frame of its own instead of opening the files in the "
                       "frame already running.")));
    parser.addPositionalArgument(
        QStringLiteral("files"),
        QStringLiteral("Pictures, list files or folders; after \"--\" every argument is a file."),
        QStringLiteral("[file|folder...]"));
    for (const QtOption& o : kQtOptions) {
        QCommandLineOption option(QLatin1String(o.name));
        if (o.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// The option an argument names ("--style=x" and "-style" both name
// "style"), or nothing when it is not option-shaped.
QString optionName(const QString& arg) {
    if (arg.size() < 2 || !arg.startsWith(u'-'))
        return {};
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    return name.left(name.indexOf(u'='));
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    describe(parser);
    const QStringList ours{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("v"),
                           QStringLiteral("version"), QStringLiteral("new-instance")};

    // Files are gathered here in their order and handed to the parser after
    // a "--" of our own, so a file that merely looks like an option keeps
    // its place among the others.
    QStringList options{arguments.value(0)};
    QStringList qtArguments{arguments.value(0)};
    QStringList files;
    bool onlyFiles = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (onlyFiles) {
            files << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            onlyFiles = true;
            continue;
        }
        const QString name = optionName(arg);
        const QtOption* qt = nullptr;
        for (const QtOption& o : kQtOptions)
            if (name == QLatin1String(o.name))
                qt = &o;
        if (name.isEmpty() || (!qt && !ours.contains(name) && QFileInfo::exists(arg))) {
            files << arg;
            continue;
        }
        // Known options, and unknown ones for the parser to refuse.
        options << arg;
        if (qt)
            qtArguments << arg;
        if (qt && qt->takesValue && !arg.contains(u'=') && i + 1 < arguments.size()) {
            options << arguments[++i];
            qtArguments << arguments[i];
        }
    }

    CommandLine result;
    if (!parser.parse(options + QStringList{QStringLiteral("--")} + files)) {
        result.action = CommandLine::Action::Error;
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(QStringLiteral("help")))
        result.action = CommandLine::Action::Help;
    else if (parser.isSet(QStringLiteral("version")))
        result.action = CommandLine::Action::Version;
    result.newInstance = parser.isSet(QStringLiteral("new-instance"));
    result.files = parser.positionalArguments();
    result.qtArguments = qtArguments;
    return result;
}

QStringList programArguments(int argc, char** argv) {
    QStringList result;
    result.reserve(argc);
    for (int i = 0; i < argc; ++i)
        result << QString::fromLocal8Bit(argv[i]);
    return result;
}

QString commandLineHelp() {
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}

int answerCommandLine(const CommandLine& commandLine, int argc, char** argv) {
    // A core application is enough for the program's name; no display needed.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORVANE_VERSION));
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(commandLineHelp()), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("Korvane %s\n", KORVANE_VERSION);
        return 0;
    case CommandLine::Action::Error: {
        const QByteArray name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName().toLocal8Bit();
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", name.constData(),
                     qPrintable(commandLine.error), name.constData());
        return 1;
    }
    case CommandLine::Action::Open:
        break;
    }
    return 0;
}

namespace {

// A file URL with a host other than this machine names a share elsewhere;
// taking its path here would open some unrelated local file.
QString localPathOf(QUrl url) {
    if (!url.isLocalFile())
        return {};
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        url.setHost(QString());
    if (!url.host().isEmpty())
        return {};
    return url.toLocalFile();
}

} // namespace

QStringList localDropPaths(const QList<QUrl>& urls) {
    QStringList result;
    for (const QUrl& url : urls)
        if (const QString path = localPathOf(url); !path.isEmpty())
            result << path;
    return result;
}

QStringList nonLocalDropUrls(const QList<QUrl>& urls) {
    QStringList result;
    for (const QUrl& url : urls)
        if (localPathOf(url).isEmpty())
            result << url.toDisplayString();
    return result;
}
