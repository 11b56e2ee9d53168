#pragma once

#include <QList>
#include <QStringList>

class QUrl;

// What the program is asked to do by its command line.
struct CommandLine {
    enum class Action { Open, Help, Version, Error };
    Action action = Action::Open;
    // Pictures, list files and folders to open, in the order given.
    QStringList files;
    // What the application object may read: the program's name and the
    // options meant for Qt, never a file.
    QStringList qtArguments;
    // Why the command line was refused (Action::Error).
    QString error;
    // A frame of its own even when one runs, and one that takes no files
    // from later launches.
    bool newInstance = false;
};

// Reads the program's arguments, the program's own name first. Every
// argument that is not an option is a file; so is everything after "--",
// and an argument that looks like an option but is none and names an
// existing file. Qt's own start-up options (-platform, -style ...) before
// "--" are recognised and left for the application object.
CommandLine parseCommandLine(const QStringList& arguments);

// The arguments as the system hands them to main().
QStringList programArguments(int argc, char** argv);

// Prints the help, the version or the error to the terminal and returns the
// program's exit code. Needs no display.
int answerCommandLine(const CommandLine& commandLine, int argc, char** argv);

// The help text. Needs an application object, for the program's name.
QString commandLineHelp();

// The local files among dropped URLs, in their order; anything else (web
// addresses, remote folders, file URLs naming another host) is left out.
QStringList localDropPaths(const QList<QUrl>& urls);
// The dropped URLs left out by localDropPaths, as the user would write them.
QStringList nonLocalDropUrls(const QList<QUrl>& urls);
