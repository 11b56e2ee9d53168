#pragma once

#include "platform/photometa.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <optional>

// What the pictures say about themselves (their ratings, a photo's facts),
// read on the workers and kept by path for the user-interface thread. One
// read at a time, below every decode, so that a metadata read never keeps a
// worker from a picture that is to be shown; the facts asked for last go
// before the ratings still to read.
class PhotoReads : public QObject {
    Q_OBJECT
public:
    static PhotoReads& shared();

    // A known rating: -1 rejected, 0 none, 1..5 stars.
    std::optional<int> rating(const QString& path) const;
    // A rating the program itself just gave.
    void setRating(const QString& path, int rating);
    // Moves with the file.
    void rename(const QString& from, const QString& to);
    // Changes whenever a rating is learnt or changed.
    quint64 generation() const { return m_generation; }

    // Reads the ratings of the paths not known yet, in their order; a later
    // call for the same owner replaces what it still waited for.
    void wantRatings(QObject* owner, const QStringList& paths);
    void cancelRatings(const QObject* owner);
    // Whether ratings are still to be read for the owner.
    bool readingRatings(const QObject* owner) const;

    // Read facts, when they were read.
    std::optional<PhotoFacts> facts(const QString& path) const;
    // Reads the facts of path; only the last one asked for is read.
    void wantFacts(const QString& path);

Q_SIGNALS:
    // Ratings were learnt or changed; arrivals are told together, a few
    // times a second at most.
    void ratingsChanged();
    void factsRead(const QString& path);

private Q_SLOTS:
    // Invoked by name from the worker, so the hand-over stays inside Qt.
    void takeResults();

private:
    PhotoReads();
    void pump();
    void tellRatings(bool now);

    struct Wanted {
        QPointer<QObject> owner;
        QStringList paths;
        qsizetype next = 0;
    };
    QHash<QString, int> m_ratings;
    QHash<QString, PhotoFacts> m_facts;
    QList<Wanted> m_wanted;
    QString m_factsWanted;
    quint64 m_generation = 0;
    bool m_busy = false;
    bool m_ratingsBusy = false;
    QTimer m_tell;

    // Filled by the worker, emptied by takeResults.
    QMutex m_lock;
    QList<QPair<QString, int>> m_ratingsRead;
    QList<QPair<QString, PhotoFacts>> m_factsRead;
};
