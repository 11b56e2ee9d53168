#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLabel;
class QStatusBar;
class TFrmSlide;

// The frame's bottom line: what the active picture window shows (its file,
// its place among the pictures its filter shows, its rating, its size and
// what the photo says about itself) and, for a few seconds after a command,
// one line telling what the command did.
class StatusLine : public QObject {
    Q_OBJECT
public:
    explicit StatusLine(QStatusBar* bar);

    // How long a told line stays.
    static constexpr int kTellMs = 6000;
    // How long a picture stays before its facts are read.
    static constexpr int kFactsDelayMs = 250;

    QLabel* Name = nullptr;
    QLabel* Position = nullptr;
    QLabel* Rating = nullptr;
    QLabel* Size = nullptr;
    QLabel* Facts = nullptr;
    // What is wrong with the picture: damaged, or why nothing shows.
    QLabel* Trouble = nullptr;

    // Describes this window from now on (nullptr: no window); called after
    // each show, activation and change of its list.
    void follow(TFrmSlide* slide);
    void tell(const QString& line);

private:
    void describe();
    // The facts are read once the picture is there, so that reading them
    // never takes a worker from its decode.
    void askFacts();
    void factsRead(const QString& path);

    QStatusBar* m_bar;
    QPointer<TFrmSlide> m_slide;
    QString m_path;
    QMetaObject::Connection m_waiting;
    QMetaObject::Connection m_troubleWatch;
    // Facts are asked for only once a picture has stayed a moment: its first
    // paint, and stepping through with a key held, never wait on exiv2.
    QTimer m_factsDelay;
};
