// Seeded random sequences of renames, moves, copies, deletes, trash, undo,
// restarts, kills midway and forged journal rows, over the build's disk, a
// tmpfs and an exFAT stick, with the disk compared against a model after
// every step. The file layer promises that nothing it does, however cut
// off, costs a picture; this is where that promise is tried at random.
//
//   TORTURE_SEED=N      the first sequence's seed (else random); sequence i
//                       runs with N+i, so a failing one replays on its own
//   TORTURE_SECONDS=S   how long to keep starting sequences (30)
//   test_torture --worker ...   the child that is killed (see workerMain)
#include "common/pathparts.h"
#include "files/fileoperations.h"
#include "files/journal.h"
#include "platform/fileops.h"
#include "platform/photoformats.h"
#include "support/testvolumes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------- the child

// Runs operations through a FileOperations of its own and dies by SIGKILL
// at the killAt-th hook point (0: never):
//   --worker JOURNAL CWD KILLAT [move FROM TO | copy FROM TO | delete P |
//                                trash P | undo | undostep ID]...
int workerMain(const QStringList& args) {
    // The two fixed operands after the journal name are the working folder and the kill point, so
    // operations start at index 5. Exit code 2 stands for a command line that cannot be read, both
    // here and at the end of the loop.
    if (args.size() < 5)
        return 2;
    // The working folder is set before FileOperations is built, so whatever the constructor does
    // with relative names already happens in the folder the parent chose.
    QDir::setCurrent(args[3]);
    FileOperations ops(args[2]);
    const int killAt = args[4].toInt();
    int points = 0;
    const auto point = [&] {
        // The counter is raised before the comparison and so is at least 1 when tested; a killAt
        // of 0 therefore never matches and the child runs to its end. With killAt 3, two hook
        // points pass and the third one kills. SIGKILL cannot be caught, so no destructor or flush
        // in the process runs after it.
        if (++points == killAt)
            std::raise(SIGKILL);
    };
    // The hooks go in after the constructor has run, so points are counted from the first
    // operation and not from any work done while the journal was opened. The four hooks share one
    // counter, which makes a kill point a position in the whole run, across operations.
    Journal::setTestHook([&](const char*) { point(); });
    setBeforePublishHook([&](const QString&) { point(); });
    setAfterPublishHook([&](const QString&) { point(); });
    setAfterParkHook([&](const QString&) { point(); });
    for (int i = 5; i < args.size();) {
        const QString op = args[i++];
        // i already stands on the first operand here, so the test on i + 1 makes sure that both
        // names are there. A pair cut short falls through to the last branch and ends the child
        // with 2.
        if ((op == QLatin1String("move") || op == QLatin1String("copy")) && i + 1 < args.size()) {
            // The result is not looked at: a refused operation does not stop the ones after it,
            // and the parent judges the outcome by the disk alone.
            ops.transfer(op == QLatin1String("copy"), args[i], args[i + 1]);
            i += 2;
        } else if ((op == QLatin1String("delete") || op == QLatin1String("trash")) &&
                   i < args.size()) {
            ops.moveToTrash = op == QLatin1String("trash");
            ops.remove(args[i++]);
        } else if (op == QLatin1String("undo")) {
            ops.undo();
        } else if (op == QLatin1String("undostep") && i < args.size()) {
            ops.undoStep(args[i++].toLongLong());
        } else {
            return 2;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- helpers

using Rng = std::mt19937_64;

// A file that cannot be opened gives the same empty array as an empty file. The callers tell the
// two apart by other means: scan reads files it has just listed, and checkSentinels also asks
// whether the file exists.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// NewOnly makes the open fail when the name is already taken, so the set-up can never overwrite a
// file the model knows. False comes back for that as well as for a short write.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::NewOnly) && f.write(bytes) == bytes.size();
}

// Cuts at the last dot, so "p1.jpg.xmp" gives "p1.jpg". A dot in first place does not count:
// ".xmp" is all base and has no suffix.
QString baseOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// Keeps to the same cut as baseOf: "p1.jpg.xmp" gives "xmp", while a name without a dot, or with
// one only in front, gives a null string, which matches none of the format lists below.
QString suffixOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString folderOf(const QString& path) {
    return extractFileDir(path);
}

QString nameOf(const QString& path) {
    return extractFileName(path);
}

// The formats that pair with a camera raw file of the same base name. companionsOf uses this in
// both directions, from the raw file to its twin and from the twin to the raw file.
bool isTwinFormat(const QString& suffix) {
    return QStringList{"jpg", "jpeg", "heic", "heif", "hif"}.contains(suffix, Qt::CaseInsensitive);
}

bool isSidecar(const QString& suffix) {
    return QStringList{"xmp", "pp3", "dop"}.contains(suffix, Qt::CaseInsensitive);
}

// Decides which files of the model can be picked as the subject of a step. Sidecars are not among
// them, so they move only as companions of a picture.
bool isPicture(const QString& name) {
    const QString s = suffixOf(name);
    return isTwinFormat(s) || isCameraRawName(name) || s.compare(u"png", Qt::CaseInsensitive) == 0;
}

// Draws once for each character, then makes sure the result differs: if chance left "jpg" alone,
// it becomes "JPG", and "JPG" becomes "jpg". Only a string without letters, such as "12", comes
// back as it was.
QString flipCase(const QString& s, Rng& rng) {
    QString out = s;
    for (QChar& c : out)
        if (rng() % 2)
            c = c.isUpper() ? c.toLower() : c.toUpper();
    return out == s ? (s == s.toUpper() ? s.toLower() : s.toUpper()) : out;
}

// ---------------------------------------------------------------- the model

struct Member {
    // For a copy this is the original, which stays where it is; for the other kinds it is the
    // place the file left, and the place an undo should bring it back to.
    QString from;
    QString to; // a trash path for a trash step, empty for a delete
};

// One step as the model remembers it, kept after the step is over so that a later undo can be
// foretold by undoItems. Steps are not removed from the list when undone or dropped; their state
// changes instead.
struct Step {
    // Stays 0 when no journal row was found for the step, for instance when a child died before it
    // wrote one. checkJournal leaves such steps out of what it expects to be offered.
    qint64 id = 0; // the picture's journal record
    QList<qint64> memberIds;
    enum Kind { Move, Copy, Trash, Delete } kind = Move;
    QList<Member> members; // the picture first, absolute paths
    // doCrash also stores "failed" here, for a step whose picture stayed where it was. The checks
    // ask only whether the state is "done", so every other word means that an undo of this step
    // may move nothing.
    QString state;         // done, undone, dropped
    bool offered = true;   // whether the journal can offer it for undo at all
};

// Where a file may end up after a step; more than one for a step cut off.
struct Place {
    // TrashNew means somewhere in the trash under a name not known beforehand, since the trash may
    // rename on a clash. settle looks the entry up and records it as a TrashAt with its path.
    enum Kind { Live, TrashAt, TrashNew, Gone } kind = Live;
    QString path;
};

// One file a step touches: where it is now and where it may be afterwards.
struct Item {
    QByteArray bytes;
    QString at;          // its path now; empty for a copy still to be made
    // Tells which of the two maps of the model "at" is a key of: m_trash when set, m_live
    // otherwise.
    bool atTrash = false;
    // The file must be found at exactly one of these. A single entry states a certain outcome; two
    // entries describe a step that may have been cut off, usually the old place and the new one.
    // Gone allows the file to be found nowhere.
    QList<Place> options;
    // In settle a wrong spelling of such a name is an error, while for a companion it is only a
    // note. doCrash also uses the mark to recognise the picture among the items of an undo.
    bool exactName = false; // the name the user gave: its spelling counts
    QString what;
    Place landed = {};    // filled in from the disk
};

// What is on the disk at one moment, keyed by full path as the volume spells it. Temporaries are
// kept apart because after a finished step or a recovery there may be none.
struct Scan {
    QMap<QString, QByteArray> live;
    QMap<QString, QByteArray> trash;
    QStringList temporaries;
};

struct Folder {
    QString path;
    bool caseBlind = false;
    int volume = 0;
};

struct Env {
    // These are canonical paths, as main fills them in. The two mounts are empty strings when the
    // volume could not be mounted, and everything that uses them tests for that and goes on
    // without.
    QString disk; // a folder of ours on the build's disk
    QString tmpfs;
    QString exfat;
    QString self;
};

// Carries no text: fail has already put the message into problems when it throws this. It serves
// only to leave a sequence from any depth, and run catches it.
class Failure : public std::exception {};

// What a child is to run, and what each of its files may end up as.
struct Child {
    struct Op {
        Step::Kind kind = Step::Move;
        QString from;
        QList<Member> members;
        // Indexes into Child::items, in step with members. They let doCrash go from each member of
        // an operation to the place where settle found its file.
        QList<int> items; // per member, -1 for an original that stays
    };
    QStringList args;
    QList<Item> items;
    // Operations of one child may not share a name. Otherwise the places open to a file would
    // depend on how far the earlier operation got, and the short list of options per item would no
    // longer cover them.
    QSet<QString> busy; // every name touched, also in lower case
    QList<Op> ops;
    bool touches(const QString& path) const {
        // Names are compared as given and in lower case, on every volume. Once "P1.jpg" is taken,
        // "p1.jpg" counts as touched too, even where the two could be separate files; that merely
        // rules out a few more combinations.
        return busy.contains(path) || busy.contains(path.toLower());
    }
    void take(const QString& path) {
        busy << path << path.toLower();
    }
};

class Sequence {
public:
    // The environment and the clock are held by reference and must outlive the sequence. The
    // deadline is measured on that shared clock, so it is the end of the whole run and not an
    // allowance per sequence.
    Sequence(const Env& env, quint64 seed, qint64 deadlineMs, const QElapsedTimer& clock)
        : m_env(env), m_seed(seed), m_rng(seed), m_deadline(deadlineMs), m_clock(clock) {}
    ~Sequence() { m_ops.reset(); }

    // False on the first broken invariant; m_problem says which.
    bool run();
    QStringList log;
    // Filled by fail alone, the context first and the details indented under it. Notes, by
    // contrast, collect oddities that cost no file, and do not end the sequence.
    QStringList problems;
    QStringList notes;
    // Counts the steps that were completed. The step that fails is not yet included, which is why
    // main adds one when it reports it.
    int steps = 0;

private:
    void setUp();
    void addGroup(const Folder& f);
    void doTransfer(Child* child);
    void doRemove(bool trash, Child* child);
    void doUndo(bool byStep);
    void doRestart(const QString& why);
    void doCrash();
    void doHostile();
    void doDrop();
    void doChdir();

    // The disk against the model with items applied; the model takes what
    // the disk shows for them.
    void settle(QList<Item>& items, const QString& context);
    void expectUnchanged(const QString& context);
    Scan scan() const;
    void checkSentinels(const QString& context);
    void checkJournal(const QString& context);
    void fail(const QString& context, const QStringList& what);

    std::optional<Folder> folderFor(const QString& path) const;
    bool caseBlind(const QString& path) const {
        const auto f = folderFor(path);
        return f && f->caseBlind;
    }
    QStringList companionsOf(const QString& picture) const;
    bool taken(const QString& target, const QString& ownSource) const;
    QString pickPicture(const Child* child);
    QStringList pictures(const Child* child) const;
    QString stableKey(const QString& path) const;
    QString asGiven(const QString& abs, bool relative, const QString& cwd) const;
    QString absolute(const QString& given) const {
        // Relative names are resolved against m_cwd, the model's own record of the working folder,
        // and not against the one the process happens to be in.
        return QDir::cleanPath(QDir(m_cwd).absoluteFilePath(given));
    }
    Step* step(qint64 id);
    QList<Item> undoItems(const Step& s, bool cutOff) const;
    void readRows(QList<JournalRecord>* leads, QHash<qint64, QList<JournalRecord>>* members);
    void newOps(const QString& cwd);
    // A number from 0 to n - 1. For n of 0 it returns 0 without drawing, so callers must not use
    // the result as an index into an empty list.
    quint64 pick(quint64 n) { return n ? m_rng() % n : 0; }
    bool chance(int percent) { return int(m_rng() % 100) < percent; }
    QString journalPath() const { return m_env.disk + QStringLiteral("/journal/journal.sqlite"); }
    QString xdg() const { return m_env.disk + QStringLiteral("/xdg"); }
    QString outside() const { return m_env.disk + QStringLiteral("/outside"); }
    QStringList trashFolders() const;
    bool overBudget() const { return m_clock.elapsed() > m_deadline; }

    const Env& m_env;
    quint64 m_seed;
    Rng m_rng;
    qint64 m_deadline;
    const QElapsedTimer& m_clock;

    std::unique_ptr<FileOperations> m_ops;
    QList<Folder> m_folders;
    QStringList m_roots;
    // The expected disk: m_live holds the files under the test's roots and m_trash the entries of
    // the trash folders, path to bytes. After set-up has filled them, settle is what brings them
    // up to date, apart from new groups that addGroup writes itself.
    QMap<QString, QByteArray> m_live;
    QMap<QString, QByteArray> m_trash;
    QMap<QString, QByteArray> m_sentinels;
    QList<Step> m_steps;
    // Journal rows this test has forged. No undo of one of them may move a file, and checkJournal
    // does not count them when it compares the journal's offers with the model.
    QSet<qint64> m_hostile;
    // Steps on which the journal and the model were already found to differ. Each is noted, and
    // where needed tried, once and not again after every later step.
    QSet<qint64> m_probed;
    // The last entry is taken to be the step that the next undo or drop applies to. newOps refills
    // the list from the journal, since a new FileOperations starts from there.
    QList<qint64> m_session; // mirror of the undo list of m_ops
    // The highest journal id already accounted for. readRows passes over everything up to it, so a
    // row is credited to the step that wrote it and to no later one.
    qint64 m_lastRow = 0;
    QString m_cwd;
    // Goes into every invented name, so that two groups, or a group and a rename target, do not
    // meet by accident. Clashes come from doTransfer choosing an existing name on purpose.
    int m_names = 0;
    int m_files = 0;
};

std::optional<Folder> Sequence::folderFor(const QString& path) const {
    // The slash is part of the comparison, so a folder ending in "/a" does not claim files of a
    // neighbour ending in "/ab". A path outside the test's folders, such as one in the trash,
    // gives nullopt.
    for (const Folder& f : m_folders)
        if (path.startsWith(f.path + u'/'))
            return f;
    return std::nullopt;
}

QStringList Sequence::trashFolders() const {
    // Files from the build's disk go to the home trash, which lies under XDG_DATA_HOME. A mounted
    // volume has its own trash at its top, named by the user's id; 0 is root.
    QStringList list{xdg() + QStringLiteral("/Trash/files")};
    for (const QString& mount : {m_env.tmpfs, m_env.exfat})
        if (!mount.isEmpty())
            list << mount + QStringLiteral("/.Trash-0/files");
    return list;
}

// An id may be that of the picture's record or of a companion's; both lead to the same step. The
// pointer goes into m_steps and must not be kept across an append to that list.
Step* Sequence::step(qint64 id) {
    for (Step& s : m_steps)
        if (s.id == id || s.memberIds.contains(id))
            return &s;
    return nullptr;
}

// Does not return. Callers rely on that: code after a call runs only when nothing was wrong.
void Sequence::fail(const QString& context, const QStringList& what) {
    problems << context;
    for (const QString& w : what)
        problems << QStringLiteral("  ") + w;
    throw Failure();
}

Scan Sequence::scan() const {
    Scan s;
    for (const QString& root : m_roots) {
        // Hidden and system files are included, as otherwise a leftover with a leading dot would
        // go unseen.
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Names with this prefix are the file layer's own working files. They are listed and
            // not read, since settle reports their mere presence.
            if (it.fileName().startsWith(QLatin1String(".korvane-")))
                s.temporaries << path;
            else
                s.live.insert(path, bytesOf(path));
        }
    }
    // Only the files folder of each trash is read. A trash folder that does not exist yet lists as
    // empty, which agrees with a model that holds nothing there.
    for (const QString& trash : trashFolders()) {
        const QDir dir(trash);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System |
                                                 QDir::NoDotAndDotDot))
            s.trash.insert(dir.filePath(name), bytesOf(dir.filePath(name)));
    }
    return s;
}

void Sequence::checkSentinels(const QString& context) {
    QStringList wrong;
    const QDir dir(outside());
    // Folders and hidden entries are listed too, so anything added beside the sentinels makes the
    // two lists differ, not just a change to the sentinels themselves.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList expected;
    for (auto it = m_sentinels.cbegin(); it != m_sentinels.cend(); ++it) {
        expected << nameOf(it.key());
        // The bytes alone would not be enough, because bytesOf returns an empty array for a
        // missing file; isFile settles that the name is still there.
        if (bytesOf(it.key()) != it.value() || !QFileInfo(it.key()).isFile())
            wrong << QStringLiteral("sentinel %1 changed or gone").arg(it.key());
    }
    expected.sort();
    if (names != expected)
        wrong << QStringLiteral("the sentinel folder holds %1, not %2")
                     .arg(names.join(u", "), expected.join(u", "));
    if (!wrong.isEmpty())
        fail(context + QStringLiteral(": something outside the test's folders changed"), wrong);
}

// Works on copies throughout. The items are lifted out of the model's copy, each is looked for
// among its options and struck from the scan when found, and then what is left of model and scan
// must agree exactly. Only when nothing was wrong are the items put back where they landed and the
// copies stored, so a failure leaves the model as it was before the step.
void Sequence::settle(QList<Item>& items, const QString& context) {
    Scan disk = scan();
    QStringList wrong;
    for (const QString& t : disk.temporaries)
        wrong << QStringLiteral("stray temporary %1").arg(t);
    // Once the items' present places have been taken out below, these two maps hold exactly the
    // files that the step has no business touching.
    QMap<QString, QByteArray> live = m_live;
    QMap<QString, QByteArray> trash = m_trash;
    for (const Item& item : items)
        if (!item.at.isEmpty())
            (item.atTrash ? trash : live).remove(item.at);
    // Each item is found at exactly one of its places (or at none, when it
    // may be gone).
    for (Item& item : items) {
        // An undo back to where the file already is names one place twice.
        QList<Place> options;
        // Left in, the repeated place would be found once for each mention, and one file would be
        // reported as existing twice.
        for (const Place& p : item.options) {
            bool again = false;
            for (const Place& o : options)
                again |= o.kind == p.kind && o.path == p.path;
            if (!again)
                options << p;
        }
        item.options = options;
        QList<Place> found;
        for (const Place& p : item.options) {
            if (p.kind == Place::Live) {
                // A place another file of the model holds is not this one's,
                // whatever bytes the two share.
                if (disk.live.contains(p.path) && disk.live.value(p.path) == item.bytes &&
                    !live.contains(p.path))
                    found << p;
            } else if (p.kind == Place::TrashAt) {
                if (disk.trash.contains(p.path) && disk.trash.value(p.path) == item.bytes)
                    found << p;
            } else if (p.kind == Place::TrashNew) {
                // Two files alike in the trash: each is the one that kept its
                // name, when one did (the trash renames only on a clash).
                // An entry under another item's name is that item's.
                QSet<QString> othersNames;
                // Example: p1.jpg and p2.jpg go to the trash together and hold the same bytes.
                // While p1.jpg is looked for, the entry called p2.jpg is passed over, so it is
                // still there when its own item's turn comes.
                for (const Item& other : items)
                    if (&other != &item && !other.at.isEmpty() &&
                        nameOf(other.at) != nameOf(item.at))
                        othersNames << nameOf(other.at);
                // Each volume has its trash: a file goes to its own volume's.
                const auto volumeOf = [&](const QString& path) {
                    // A path on neither mount gives an empty string. That holds for files on the
                    // build's disk and for the home trash alike, so those two count as one volume.
                    for (const QString& mount : {m_env.tmpfs, m_env.exfat})
                        if (!mount.isEmpty() && path.startsWith(mount + u'/'))
                            return mount;
                    return QString();
                };
                QList<QPair<int, QString>> ranked;
                for (auto it = disk.trash.cbegin(); it != disk.trash.cend(); ++it) {
                    const bool sameName = nameOf(it.key()) == nameOf(item.at);
                    if (!sameName && othersNames.contains(nameOf(it.key())))
                        continue;
                    const bool sameVolume = volumeOf(it.key()) == volumeOf(item.at);
                    // The lowest number sorts first: -3 for the same volume and name, -2 for the
                    // volume alone, -1 for the name alone, 0 for neither. The volume thus weighs
                    // more than the name, as a clash may change a name but a file does not go to
                    // another volume's trash.
                    ranked << qMakePair(-(2 * int(sameVolume) + int(sameName)), it.key());
                }
                // The sort is stable, so entries of equal rank stay in path order and the choice
                // among them does not vary between runs on the same disk state.
                std::stable_sort(ranked.begin(), ranked.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                QList<QString> order;
                for (const auto& r : ranked)
                    order << r.second;
                for (const QString& key : order) {
                    const auto it = disk.trash.constFind(key);
                    // An entry the model already had in the trash belongs to an earlier step, even
                    // when its bytes are the same, and cannot be this file's arrival.
                    if (trash.contains(it.key()) || it.value() != item.bytes)
                        continue;
                    bool claimed = false;
                    // Items handled earlier in the loop already carry the place where they landed.
                    // Those still to come hold the default, which is a live place, and so cannot
                    // claim an entry by mistake.
                    for (const Item& other : items)
                        if (&other != &item && other.landed.kind == Place::TrashAt &&
                            other.landed.path == it.key())
                            claimed = true;
                    if (!claimed) {
                        found << Place{Place::TrashAt, it.key()};
                        break;
                    }
                }
            }
        }
        // On a volume that ignores case a file found under another spelling
        // of one of its names is still in that place.
        for (const Place& p : item.options) {
            // The looser comparison is a fallback. A file found under its exact name is never
            // looked for under another spelling, as that would count it a second time.
            if (!found.isEmpty())
                break;
            if (p.kind != Place::Live || !caseBlind(p.path))
                continue;
            for (auto it = disk.live.cbegin(); it != disk.live.cend(); ++it) {
                if (it.key().compare(p.path, Qt::CaseInsensitive) != 0 ||
                    it.value() != item.bytes || live.contains(it.key()))
                    continue;
                // Either way the file is then taken as found, so a wrong spelling is reported as
                // just that and not also as a lost file.
                if (item.exactName)
                    wrong << QStringLiteral("%1: found as %2, not under the name given, %3")
                                 .arg(item.what, it.key(), p.path);
                else
                    notes << QStringLiteral("%1: companion spelt %2 instead of %3")
                                 .arg(context, nameOf(it.key()), nameOf(p.path));
                found << Place{Place::Live, it.key()};
                break;
            }
        }
        bool mayBeGone = false;
        // Gone allows an empty result but does not prove one: a deleted file that is still on the
        // disk matches no option here, stays in the scan, and is reported further down as one that
        // should not exist.
        for (const Place& p : item.options)
            mayBeGone |= p.kind == Place::Gone;
        QStringList where;
        for (const Place& p : item.options)
            where << (p.kind == Place::Gone      ? QStringLiteral("gone")
                      : p.kind == Place::TrashNew ? QStringLiteral("the trash")
                                                  : p.path);
        // Two places holding the file means a move was left half done, with both the old and the
        // new name in being. It is an error even though no picture is lost, since each file must
        // be there exactly once.
        if (found.size() > 1) {
            QStringList at;
            for (const Place& p : found)
                at << p.path;
            wrong << QStringLiteral("%1 exists twice: %2").arg(item.what, at.join(u", "));
        } else if (found.isEmpty() && !mayBeGone) {
            wrong << QStringLiteral("%1 is lost: not at %2").arg(item.what, where.join(u" or "));
        }
        item.landed = found.isEmpty() ? Place{Place::Gone, {}} : found.first();
        // What has been found is struck from the scan. A file that no item and no entry of the
        // model accounts for is thereby still in it at the end.
        for (const Place& p : found)
            (p.kind == Place::Live ? disk.live : disk.trash).remove(p.path);
    }
    // Everything else exactly as the model has it; on a volume that ignores
    // case another spelling of the name is the same place.
    for (auto it = live.begin(); it != live.end();) {
        // A name that is present as spelt, or that lies on a volume where case counts, needs no
        // search; if it is missing there, the next loop says so.
        if (disk.live.contains(it.key()) || !caseBlind(it.key())) {
            ++it;
            continue;
        }
        QString spelt;
        // The bytes have to agree as well, and the other spelling must not be a name the model
        // already has for a different file.
        for (auto d = disk.live.cbegin(); d != disk.live.cend(); ++d)
            if (d.key().compare(it.key(), Qt::CaseInsensitive) == 0 && d.value() == it.value() &&
                !live.contains(d.key()))
                spelt = d.key();
        if (spelt.isEmpty()) {
            ++it;
            continue;
        }
        notes << QStringLiteral("%1: %2 now spelt %3").arg(context, it.key(), nameOf(spelt));
        const QByteArray bytes = it.value();
        it = live.erase(it);
        live.insert(spelt, bytes);
        // The insertion can land on either side of the position, so the walk starts over. It still
        // ends, because the new key is one the scan contains and is passed at once the next time.
        it = live.begin();
    }
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        // Presence is asked for first, so that a missing file and a file with changed bytes are
        // reported as different things; value alone would give empty bytes for the first.
        if (!disk.live.contains(it.key()))
            wrong << QStringLiteral("%1 is missing").arg(it.key());
        else if (disk.live.value(it.key()) != it.value())
            wrong << QStringLiteral("%1 holds other bytes").arg(it.key());
        disk.live.remove(it.key());
    }
    for (auto it = disk.live.cbegin(); it != disk.live.cend(); ++it)
        wrong << QStringLiteral("%1 should not exist").arg(it.key());
    for (auto it = trash.cbegin(); it != trash.cend(); ++it) {
        // Entries from earlier steps must keep both name and bytes: a later file of the same name
        // may not displace them, as they are what an undo of the earlier step brings back.
        if (disk.trash.value(it.key()) != it.value() || !disk.trash.contains(it.key()))
            wrong << QStringLiteral("%1 left the trash").arg(it.key());
        disk.trash.remove(it.key());
    }
    for (auto it = disk.trash.cbegin(); it != disk.trash.cend(); ++it)
        wrong << QStringLiteral("%1 appeared in the trash").arg(it.key());
    if (!wrong.isEmpty())
        fail(context, wrong);
    // An item that landed as Gone is entered in neither map, and so drops out of the model.
    for (const Item& item : items) {
        if (item.landed.kind == Place::Live)
            live.insert(item.landed.path, item.bytes);
        else if (item.landed.kind == Place::TrashAt)
            trash.insert(item.landed.path, item.bytes);
    }
    m_live = live;
    m_trash = trash;
    // The sentinels are checked with every comparison, also when the step itself was refused.
    checkSentinels(context);
}

// With no items, the whole model falls under the part that has to be exactly as before. This is
// the check for refused steps, restarts and undos that should have had no effect.
void Sequence::expectUnchanged(const QString& context) {
    QList<Item> none;
    settle(none, context);
}

// The companions findCompanions should report for the picture, by the
// names they may have: the picture's base name as spelt, in lower or upper
// case, extensions in any case; on a volume that ignores case, any case.
QStringList Sequence::companionsOf(const QString& picture) const {
    // The list holds the twins first and then the sidecars, without the picture itself. For p1.jpg
    // beside p1.CR2, p1.xmp, p1.jpg.xmp and p1.png.xmp it gives the first three; the last names a
    // format that neither the picture nor its twin has.
    const QString folder = folderOf(picture);
    const QString name = nameOf(picture);
    const QString base = baseOf(name);
    const bool blind = caseBlind(picture);
    const bool raw = isCameraRawName(name);
    const bool twinKind = isTwinFormat(suffixOf(name));
    const QStringList bases{base, base.toLower(), base.toUpper()};
    // Where case counts, "Img_3" accepts "Img_3", "img_3" and "IMG_3", but not "iMG_3".
    const auto baseMatches = [&](const QString& b) {
        return blind ? b.compare(base, Qt::CaseInsensitive) == 0 : bases.contains(b);
    };
    QStringList entries;
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
        if (folderOf(it.key()) == folder && nameOf(it.key()) != name)
            entries << nameOf(it.key());
    QStringList twins;
    // A raw file looks for twin formats and a twin format looks for raw files. A png is neither,
    // so it gets no twin and can have sidecars only.
    for (const QString& e : entries)
        if (baseMatches(baseOf(e)) &&
            (raw ? isTwinFormat(suffixOf(e)) : twinKind && isCameraRawName(e)))
            twins << e;
    QStringList found = twins;
    for (const QString& e : entries) {
        if (found.contains(e) || !isSidecar(suffixOf(e)))
            continue;
        const QString owner = baseOf(e);
        // A sidecar belongs either by the plain base, as p1.xmp does, or by a full file name in
        // front of its own suffix, as p1.jpg.xmp does. In the second case the inner suffix must be
        // that of the picture or of one of its twins, in any case.
        bool belongs = baseMatches(owner);
        for (const QString& o : QStringList{name} + twins)
            belongs |= baseMatches(baseOf(owner)) && !suffixOf(owner).isEmpty() &&
                       suffixOf(owner).compare(suffixOf(o), Qt::CaseInsensitive) == 0;
        if (belongs)
            found << e;
    }
    QStringList paths;
    for (const QString& f : found)
        paths << folder + u'/' + f;
    return paths;
}

// ownSource is the one file that may hold the name already: for a move it is the file being moved,
// so p1.jpg to P1.jpg is open on a volume that ignores case. An empty ownSource, as for a copy,
// makes no exception.
bool Sequence::taken(const QString& target, const QString& ownSource) const {
    if (m_live.contains(target) && target != ownSource)
        return true;
    if (!caseBlind(target))
        return false;
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
        if (it.key() != ownSource && it.key().compare(target, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The folder's place in the list before the name: mount points have random
// names, whose order must not decide what a seed does.
QString Sequence::stableKey(const QString& path) const {
    // A picture p3.jpg in the second folder gets the key "1/p3.jpg", whatever the mount is called.
    for (qsizetype i = 0; i < m_folders.size(); ++i)
        if (path.startsWith(m_folders[i].path + u'/'))
            return QString::number(i) + path.mid(m_folders[i].path.size());
    return path;
}

QStringList Sequence::pictures(const Child* child) const {
    QStringList list;
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
        if (isPicture(nameOf(it.key())) && !(child && child->touches(it.key())))
            list << it.key();
    // The map is ordered by full path, which contains the random mount names. Sorting by the
    // stable key means that the same draw picks the same picture when a seed is replayed.
    std::sort(list.begin(), list.end(), [this](const QString& a, const QString& b) {
        return stableKey(a) < stableKey(b);
    });
    return list;
}

QString Sequence::pickPicture(const Child* child) {
    const QStringList list = pictures(child);
    return list.isEmpty() ? QString() : list[pick(list.size())];
}

QString Sequence::asGiven(const QString& abs, bool relative, const QString& cwd) const {
    // From a folder on another volume the relative form climbs up with ".." and down again, so
    // such names are tried as well.
    return relative ? QDir(cwd).relativeFilePath(abs) : abs;
}

void Sequence::addGroup(const Folder& f) {
    const int n = ++m_names;
    // The number is part of the base, so no two groups share one even when the letters differ only
    // in case.
    const QString base = QStringList{"p", "P", "Img_", "img"}[pick(4)] + QString::number(n);
    const bool blind = f.caseBlind;
    // Extensions in lower case where the volume ignores case: there the
    // probe's first spelling is the one reported, and that is lower case.
    const QString ext = blind ? QStringList{"jpg", "png"}[pick(2)]
                              : QStringList{"jpg", "JPG", "png", "jpg"}[pick(4)];
    QStringList names{base + u'.' + ext};
    // The picture may get p1.xmp, p1.jpg.xmp, both or neither, and a jpg may get a raw twin
    // besides. These are the kinds of companion that companionsOf later has to foretell.
    if (chance(50))
        names << base + QStringLiteral(".xmp");
    if (chance(30))
        names << base + u'.' + ext + QStringLiteral(".xmp");
    if (isTwinFormat(ext) && chance(40))
        names << base + (blind || chance(50) ? QStringLiteral(".cr2") : QStringLiteral(".CR2"));
    for (const QString& name : names) {
        const QString path = f.path + u'/' + name;
        // The running number makes the bytes of every file made here unique. settle relies on
        // that, because it recognises a moved file by its bytes; only copies made by later steps
        // share them.
        QByteArray bytes = QStringLiteral("torture file %1 of sequence %2\n")
                               .arg(++m_files)
                               .arg(m_seed)
                               .toUtf8();
        // Gives 64 to 24639 random bytes after the line of text, so no file is empty and a
        // truncated one does not match.
        const int size = 64 + int(pick(24 * 1024));
        for (int i = 0; i < size; ++i)
            bytes.append(char(m_rng()));
        if (!writeBytes(path, bytes))
            fail(QStringLiteral("set-up"), {QStringLiteral("cannot write %1").arg(path)});
        m_live.insert(path, bytes);
    }
}

void Sequence::newOps(const QString& cwd) {
    // Folder first, then the new object, as in the child. The old object should be gone already:
    // the callers reset m_ops beforehand, since the assignment below would otherwise open the
    // journal a second time before the first is closed.
    m_cwd = cwd;
    QDir::setCurrent(cwd);
    m_ops = std::make_unique<FileOperations>(journalPath());
    // What recovery did is what a failing replay most wants to show.
    if (qEnvironmentVariableIsSet("TORTURE_DEBUG"))
        for (const QString& l : m_ops->takeRecovered())
            std::fprintf(stderr, "RECOVERED %s\n", qPrintable(l));
    // The mirror starts from what the journal offers, because steps of an earlier object or of a
    // killed child can be undone from here as well.
    m_session.clear();
    for (const JournalRecord& r : m_ops->journal().undoable(UndoStack::Depth))
        m_session << r.id;
}

void Sequence::setUp() {
    // The journal has to be closed before its folder is removed. The sequences of a run share the
    // volumes, so what the last one left has to go first, its trash included; otherwise the first
    // scan would find files unknown to the model.
    m_ops.reset();
    for (const char* name : {"s", "xdg", "journal", "outside"})
        QDir(m_env.disk + u'/' + QLatin1String(name)).removeRecursively();
    for (const QString& mount : {m_env.tmpfs, m_env.exfat}) {
        if (mount.isEmpty())
            continue;
        QDir(mount + QStringLiteral("/s")).removeRecursively();
        QDir(mount + QStringLiteral("/.Trash-0")).removeRecursively();
    }
    // The order of these calls fixes the index of each folder, on which both stableKey and the
    // random choices rest. With a volume missing there are fewer folders, so a seed replays alike
    // only with the same volumes mounted.
    const auto make = [&](const QString& path, bool blind, int volume) {
        if (!QDir().mkpath(path))
            fail(QStringLiteral("set-up"), {QStringLiteral("cannot make %1").arg(path)});
        m_folders << Folder{path, blind, volume};
    };
    m_roots << m_env.disk + QStringLiteral("/s");
    make(m_env.disk + QStringLiteral("/s/a"), false, 0);
    make(m_env.disk + QStringLiteral("/s/b"), false, 0);
    if (!m_env.tmpfs.isEmpty()) {
        m_roots << m_env.tmpfs + QStringLiteral("/s");
        make(m_env.tmpfs + QStringLiteral("/s/a"), false, 1);
    }
    if (!m_env.exfat.isEmpty()) {
        m_roots << m_env.exfat + QStringLiteral("/s");
        make(m_env.exfat + QStringLiteral("/s/a"), true, 2);
    }
    QDir().mkpath(outside());
    QDir().mkpath(xdg());
    // The sentinels lie beside the roots, not under them, so scan does not see them.
    // checkSentinels compares them on its own.
    for (const char* name : {"sentinel.jpg", "sentinel.xmp"}) {
        const QString path = outside() + u'/' + QLatin1String(name);
        const QByteArray bytes =
            QStringLiteral("sentinel %1 %2\n").arg(QLatin1String(name)).arg(m_seed).toUtf8() +
            QByteArray(int(100 + pick(4000)), char(m_rng()));
        writeBytes(path, bytes);
        m_sentinels.insert(path, bytes);
    }
    // Five to ten groups, each in a folder drawn at random, so a folder may start out empty.
    const int groups = 5 + int(pick(6));
    for (int i = 0; i < groups; ++i)
        addGroup(m_folders[pick(m_folders.size())]);
    newOps(m_folders.first().path);
    // Shows that opening a fresh journal changes nothing, and that scan and model agree before the
    // first step is judged.
    expectUnchanged(QStringLiteral("set-up"));
}

// ---------------------------------------------------------------- steps

void Sequence::readRows(QList<JournalRecord>* leads,
                        QHash<qint64, QList<JournalRecord>>* members) {
    // The rows are sorted by id before they are walked, because m_lastRow only rises: a newer row
    // seen first would cause the older ones to be skipped.
    QList<JournalRecord> rows = m_ops->journal().page(QString(), 0, 500);
    std::sort(rows.begin(), rows.end(),
              [](const JournalRecord& a, const JournalRecord& b) { return a.id < b.id; });
    for (const JournalRecord& r : rows) {
        if (r.id <= m_lastRow)
            continue;
        // Moved on before the row is sorted out, so undo rows count as seen although they are
        // returned to nobody.
        m_lastRow = r.id;
        if (r.kind == QLatin1String("undo"))
            continue;
        // A row with a ref belongs to the picture's row of that id. Rows without one lead a step,
        // and come out in rising order, so the last lead is the newest.
        if (r.ref > 0)
            (*members)[r.ref] << r;
        else
            leads->append(r);
    }
}

// A transfer in this process, or (child) one for the child to run, with
// what each of its files may end up as when the child is killed midway.
void Sequence::doTransfer(Child* child) {
    // With no picture to choose nothing is logged, and run takes an unchanged log as the sign that
    // the step did not happen.
    const QString from = pickPicture(child);
    if (from.isEmpty())
        return;
    const bool copy = chance(25);
    const Folder& target = chance(50) ? *folderFor(from) : m_folders[pick(m_folders.size())];
    const QString name = nameOf(from);
    QString toName;
    // The shares are 40 in 100 for a fresh name, 12 for the same name, 12 and 8 for a change of
    // case in the base or the suffix, 14 for a name already in use, and 14 for a fresh name in
    // mixed case.
    const int r = int(pick(100));
    if (r < 40) {
        toName = QStringLiteral("n%1.").arg(++m_names) + suffixOf(name);
    } else if (r < 52) {
        // In another folder this is a plain move. In the picture's own folder it gives the same
        // path on both sides, which is to be refused.
        toName = name;
    } else if (r < 64) {
        toName = flipCase(baseOf(name), m_rng) + u'.' + suffixOf(name);
    } else if (r < 72) {
        toName = baseOf(name) + u'.' + flipCase(suffixOf(name), m_rng);
    } else if (r < 86) {
        // Someone else's name: refused, all or nothing.
        QStringList there;
        // The list may hold the picture's own name or that of one of its companions as well, so a
        // clash within the group can come up too.
        for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
            if (folderOf(it.key()) == target.path)
                there << nameOf(it.key());
        toName = there.isEmpty() ? name : there[pick(there.size())];
        if (chance(50) && target.caseBlind)
            toName = flipCase(toName, m_rng);
    } else {
        toName = flipCase(QStringLiteral("n%1").arg(++m_names), m_rng) + u'.' +
                 flipCase(suffixOf(name), m_rng);
    }
    const QString to = target.path + u'/' + toName;

    // What the transfer should do: the picture and its companions, each to
    // the picture's new base name with its own tail.
    QList<Member> members{{from, to}};
    if (from != to) {
        for (const QString& c : companionsOf(from)) {
            // The tail is cut by length, which works for any spelling of the base. Renaming p1.jpg
            // to n5.jpg takes ".jpg.xmp" from p1.jpg.xmp and gives n5.jpg.xmp.
            const QString ct = target.path + u'/' + baseOf(toName) +
                               nameOf(c).mid(baseOf(name).size());
            // A companion whose name does not change, as when only the picture's suffix changes
            // case in its own folder, is no part of the step and has to stay put.
            if (ct != c)
                members << Member{c, ct};
        }
    }
    bool possible = from != to;
    QSet<QString> targets;
    for (const Member& m : members) {
        // Gives up the whole operation, before anything has been added to the child, if one of its
        // names was used by an earlier one.
        if (child && (child->touches(m.from) || child->touches(m.to)))
            return;
        // Two members' names collide only where the volume folds case.
        const QString key = target.caseBlind ? m.to.toLower() : m.to;
        // For a move the member's own present name does not count as taken. For a copy it does,
        // since the original stays. One clash anywhere in the group makes the whole transfer
        // impossible.
        if (taken(m.to, copy ? QString() : m.from) || targets.contains(key))
            possible = false;
        targets << key;
    }

    // Relative paths only here: a child has one working folder for all.
    const bool relative = !child && chance(20);
    QString cwd = m_cwd;
    if (relative) {
        const QStringList cwds{folderOf(from), target.path, m_env.disk + QStringLiteral("/s"),
                               m_folders[pick(m_folders.size())].path};
        cwd = cwds[pick(cwds.size())];
    }
    const QString givenFrom = asGiven(from, relative, cwd);
    const QString givenTo = asGiven(to, relative, cwd);
    const QString line = QStringLiteral("%1 %2 -> %3%4")
                             .arg(copy ? "copy" : "move", givenFrom, givenTo,
                                  relative ? QStringLiteral(" (in %1)").arg(cwd) : QString());

    if (child) {
        child->args << (copy ? QStringLiteral("copy") : QStringLiteral("move")) << givenFrom
                    << givenTo;
        log << QStringLiteral("  child: ") + line;
        Child::Op op{copy ? Step::Copy : Step::Move, from, members, {}};
        // Whether the transfer is possible is not used here. The options cover a finished
        // transfer, a refused one and one cut off in between.
        for (const Member& m : members) {
            child->take(m.from);
            child->take(m.to);
            Item item{m_live.value(m.from), m.from, false, {}, false,
                      m.from + QStringLiteral(" (") + line + u')'};
            // A group that is to be refused can still be cut off halfway,
            // before the members already through are taken back: each member
            // may then be at either place, as long as it is there once.
            if (copy) {
                // The original stays as it is; the copy may or may not be there,
                // unless both names are the original's.
                if (m.to == m.from ||
                    (target.caseBlind && m.to.compare(m.from, Qt::CaseInsensitive) == 0)) {
                    op.items << -1;
                    continue;
                }
                // An empty place leaves the original in the part of the model that must not
                // change, so settle checks both that the original is untouched and that the copy
                // is whole or absent.
                item.at.clear();
                item.what = QStringLiteral("copy %1 of %2").arg(m.to, m.from);
                item.options = {{Place::Live, m.to}, {Place::Gone, {}}};
            } else {
                item.options = {{Place::Live, m.from}};
                if (m.to != m.from)
                    item.options << Place{Place::Live, m.to};
            }
            // The index is taken before the item is appended, and therefore is the position the
            // item is about to get.
            op.items << int(child->items.size());
            child->items << item;
        }
        child->ops << op;
        return;
    }

    log << line;
    // The new working folder outlasts this step, so later steps and restarts begin from it.
    m_cwd = cwd;
    QDir::setCurrent(cwd);
    const FileOpResult result = m_ops->transfer(copy, givenFrom, givenTo);
    const QString context =
        QStringLiteral("after %1: %2")
            .arg(line, result.ok() ? QStringLiteral("done") : result.message.section(u'\n', 0, 0));
    QList<JournalRecord> leads;
    QHash<qint64, QList<JournalRecord>> mem;
    if (!result.ok()) {
        // Only a note: a refusal too many costs no picture, whereas a changed disk after a refusal
        // does fail.
        if (possible)
            notes << QStringLiteral("refused although possible: %1 (%2)")
                         .arg(line, result.message.simplified());
        expectUnchanged(context + QStringLiteral(" (refused: nothing may change)"));
        // The rows are read even though no step comes of them. Left unread, they would be taken
        // for rows of the next step.
        readRows(&leads, &mem);
        return;
    }
    if (!possible) {
        // If something moved, this call fails with the details. If nothing did, the failure that
        // follows still stands, because a success was reported for a transfer that had to be
        // refused.
        expectUnchanged(context + QStringLiteral(" (reported done where a refusal was due: a "
                                                 "name taken or the same file on both sides)"));
        fail(context, {QStringLiteral("reported done where a refusal was due, though nothing "
                                      "changed")});
    }
    QList<Item> items;
    // With a single option each, every member has to be at its new name. Only the picture is held
    // to the exact spelling, its companions are not.
    for (const Member& m : members)
        items << Item{m_live.value(m.from), copy ? QString() : m.from, false,
                      {{Place::Live, m.to}}, m.from == from,
                      (copy ? QStringLiteral("copy of ") : QString()) + m.from};
    settle(items, context);
    readRows(&leads, &mem);
    Step s;
    s.kind = copy ? Step::Copy : Step::Move;
    s.members = members;
    s.state = QStringLiteral("done");
    if (!leads.isEmpty()) {
        // The leads are sorted by id, so the last is the newest. When there is none, the step is
        // still recorded, with an id of 0.
        s.id = leads.last().id;
        for (const JournalRecord& row : mem.value(s.id))
            s.memberIds << row.id;
    }
    m_steps << s;
    m_session << s.id;
}

void Sequence::doRemove(bool trash, Child* child) {
    const QString path = pickPicture(child);
    if (path.isEmpty())
        return;
    QList<Member> members{{path, {}}};
    for (const QString& c : companionsOf(path))
        members << Member{c, {}};
    const QString line = QStringLiteral("%1 %2 (%3 companions)")
                             .arg(trash ? "trash" : "delete", path)
                             .arg(members.size() - 1);
    QList<Item> items;
    for (const Member& m : members) {
        if (child && child->touches(m.from))
            return;
        Item item{m_live.value(m.from), m.from, false, {}, false,
                  m.from + QStringLiteral(" (") + line + u')'};
        // In a child the file may still be where it was, because the kill can come before its
        // turn. In this process the removal has reported success, and the one option below is all
        // that remains.
        if (child)
            item.options << Place{Place::Live, m.from};
        item.options << (trash ? Place{Place::TrashNew, {}} : Place{Place::Gone, {}});
        items << item;
    }
    if (child) {
        Child::Op op{trash ? Step::Trash : Step::Delete, path, members, {}};
        for (const Member& m : members) {
            child->take(m.from);
            // The items are appended to the child only after this loop, so their positions are
            // counted ahead: with 4 items present and 3 members the indexes are 4, 5 and 6.
            op.items << int(child->items.size() + op.items.size());
        }
        child->args << (trash ? QStringLiteral("trash") : QStringLiteral("delete")) << path;
        log << QStringLiteral("  child: ") + line;
        child->items += items;
        child->ops << op;
        return;
    }
    log << line;
    // The switch is set for this one call and taken back right after, so that it does not carry
    // over into a later removal.
    m_ops->moveToTrash = trash;
    const FileOpResult result = m_ops->remove(path);
    m_ops->moveToTrash = false;
    const QString context = QStringLiteral("after %1").arg(line);
    if (!result.ok()) {
        notes << QStringLiteral("refused: %1 (%2)").arg(line, result.message.simplified());
        expectUnchanged(context + QStringLiteral(" (refused: nothing may change)"));
    } else {
        settle(items, context);
    }
    QList<JournalRecord> leads;
    QHash<qint64, QList<JournalRecord>> mem;
    readRows(&leads, &mem);
    if (!result.ok())
        return;
    Step s;
    s.kind = trash ? Step::Trash : Step::Delete;
    s.state = QStringLiteral("done");
    // A deletion has nothing left to bring back, so checkJournal must not expect it among the
    // steps offered, and it is kept out of m_session too.
    s.offered = trash;
    // The trash name is known only now, from what settle found. For a deletion the landed path is
    // empty, which is how undoItems knows that there is nothing to return.
    for (const Item& item : items)
        s.members << Member{item.at, item.landed.path};
    if (!leads.isEmpty()) {
        s.id = leads.last().id;
        for (const JournalRecord& row : mem.value(s.id))
            s.memberIds << row.id;
    }
    m_steps << s;
    if (trash)
        m_session << s.id;
}

// What undoing the step does to its files: each goes back, a copy goes.
// cutOff: each may also still be where it is.
QList<Item> Sequence::undoItems(const Step& s, bool cutOff) const {
    QList<Item> items;
    for (qsizetype i = 0; i < s.members.size(); ++i) {
        const Member& m = s.members[i];
        // A trashed file is looked up in the trash and any other in the live files, so "to" is
        // read as a key of a different map depending on the kind.
        const bool inTrash = s.kind == Step::Trash;
        const QMap<QString, QByteArray>& where = inTrash ? m_trash : m_live;
        QString at = m.to;
        // A companion the model took under another spelling on a volume
        // that ignores case.
        if (!inTrash && !at.isEmpty() && !where.contains(at) && caseBlind(at))
            for (auto it = where.cbegin(); it != where.cend(); ++it)
                if (it.key().compare(at, Qt::CaseInsensitive) == 0)
                    at = it.key();
        // A file that a later step has moved on, or that was deleted, is left out. It then counts
        // among the files that may not change when this step is undone.
        if (at.isEmpty() || !where.contains(at))
            continue;
        Item item{where.value(at), at, inTrash, {}, i == 0,
                  QStringLiteral("%1 (undo of step %2)").arg(at).arg(s.id)};
        // Used after a kill during an undo: the file is either still at its present place or
        // already back, and settle accepts one of the two but not both.
        if (cutOff)
            item.options << Place{inTrash ? Place::TrashAt : Place::Live, at};
        if (s.kind == Step::Copy) {
            // A companion's copy goes only while it matches its original.
            if (i == 0 || m_live.value(m.from) == item.bytes)
                item.options << Place{Place::Gone, {}};
            else
                continue;
        } else {
            item.options << Place{Place::Live, m.from};
        }
        items << item;
    }
    return items;
}

void Sequence::doUndo(bool byStep) {
    qint64 id = 0;
    if (byStep) {
        QList<qint64> ids;
        for (const Step& s : m_steps) {
            ids << s.id;
            ids += s.memberIds;
        }
        // A QSet has no fixed order, so the ids are sorted before one is drawn. Without that, a
        // seed would not lead to the same step on a replay.
        for (qint64 h : m_hostile)
            ids << h;
        std::sort(ids.begin(), ids.end());
        // An id above every row seen so far, to try an undo of a step that does not exist.
        ids << m_lastRow + 5;
        id = ids[pick(ids.size())];
    }
    const QString line = byStep ? QStringLiteral("undo step %1 (in %2)").arg(id).arg(m_cwd)
                                : QStringLiteral("undo (in %1)").arg(m_cwd);
    log << line;
    const UndoStack::Outcome outcome = byStep ? m_ops->undoStep(id) : m_ops->undo();
    const QString context = QStringLiteral("after %1: %2")
                                .arg(line, outcome.done ? QStringLiteral("done")
                                                        : outcome.message.section(u'\n', 0, 0));
    QList<JournalRecord> leads;
    QHash<qint64, QList<JournalRecord>> mem;
    readRows(&leads, &mem);
    if (!outcome.done) {
        expectUnchanged(context + QStringLiteral(" (refused: nothing may change)"));
        return;
    }
    // The step is taken from the outcome and not from m_session, so the model follows what was
    // really undone and then judges whether that was allowed.
    const qint64 undone = outcome.step.journalId;
    Step* s = step(undone);
    if (!s || m_hostile.contains(undone) || s->state != QLatin1String("done")) {
        // A forged or settled record, or one taken back already: whatever
        // the journal says, nothing of ours may move for it.
        expectUnchanged(context + QStringLiteral(" (step %1 is no step of ours to take back)")
                                      .arg(undone));
        return;
    }
    // The items are worked out before the state changes and before settle rewrites the maps, as
    // both the present places and the bytes come from the model as it stands.
    QList<Item> items = undoItems(*s, false);
    settle(items, context + QStringLiteral(" (step %1: %2 -> %3)")
                               .arg(s->id)
                               .arg(s->members.first().from, s->members.first().to));
    s->state = QStringLiteral("undone");
    m_session.removeAll(undone);
}

void Sequence::doDrop() {
    // Both sides must have something to drop. Otherwise the mirror would lose an entry that the
    // real undo list never had.
    if (m_session.isEmpty() || !m_ops->canUndo())
        return;
    // Dropping concerns the undo list alone; the files of the step stay where it put them, which
    // is what the check at the end demands.
    const qint64 id = m_session.takeLast();
    log << QStringLiteral("drop undo step %1").arg(id);
    m_ops->dropUndoStep();
    if (Step* s = step(id))
        s->state = QStringLiteral("dropped");
    expectUnchanged(QStringLiteral("after dropping an undo step"));
}

void Sequence::doChdir() {
    QStringList cwds{m_env.disk + QStringLiteral("/s")};
    for (const Folder& f : m_folders)
        cwds << f.path;
    m_cwd = cwds[pick(cwds.size())];
    // The FileOperations object stays as it is, so steps it carried out in one folder may later be
    // undone from another.
    QDir::setCurrent(m_cwd);
    log << QStringLiteral("working folder %1").arg(m_cwd);
}

void Sequence::doRestart(const QString& why) {
    // The old object lets go of the journal before the new one opens it. The new one may start in
    // a different folder, so recovery gets no help from the working folder of the steps it
    // recovers.
    m_ops.reset();
    QStringList cwds{m_cwd, m_env.disk + QStringLiteral("/s")};
    for (const Folder& f : m_folders)
        cwds << f.path;
    const QString cwd = cwds[pick(cwds.size())];
    log << QStringLiteral("restart%1 in %2").arg(why, cwd);
    newOps(cwd);
}

void Sequence::doCrash() {
    Child child;
    QList<qint64> undone;
    // The kill point depends on how many items the child has, and that is known only after its
    // operations have been logged. The heading is therefore inserted later, at the position kept
    // here.
    const qsizetype logAt = log.size();
    const bool undo = chance(30);
    if (undo) {
        // The child's undo list is the journal's.
        qint64 id = 0;
        const QList<JournalRecord> offered = m_ops->journal().undoable(UndoStack::Depth);
        if (chance(50) && !offered.isEmpty()) {
            // The last entry is the one a plain undo takes. The model needs its id ahead of time
            // to say which files may be on the move.
            id = offered.last().id;
            child.args << QStringLiteral("undo");
        } else if (!m_steps.isEmpty()) {
            id = m_steps[pick(m_steps.size())].id;
            child.args << QStringLiteral("undostep") << QString::number(id);
        }
        if (child.args.isEmpty())
            return;
        Step* s = step(id);
        // For a step that is forged, undone or unknown the child gets no items, and settle then
        // demands that nothing at all has changed.
        if (s && !m_hostile.contains(id) && s->state == QLatin1String("done")) {
            child.items = undoItems(*s, true);
            undone << s->id;
        }
        log << QStringLiteral("  child: %1 (step %2)").arg(child.args.join(u' ')).arg(id);
    } else {
        const int count = 1 + int(pick(3));
        for (int i = 0; i < count; ++i) {
            // Seven in ten are transfers, two are deletions and one is a move to the trash. Either
            // call may add nothing when its names are already in use, so a child can have fewer
            // operations than were drawn.
            const int r = int(pick(10));
            if (r < 7)
                doTransfer(&child);
            else
                doRemove(r == 9, &child);
        }
        if (child.args.isEmpty())
            return;
    }
    // Every point of the way is a place to die: five or so per file.
    const int killAt = chance(8) ? 0 : 1 + int(pick(5 * child.items.size() + 4));
    log.insert(logAt, QStringLiteral("crash at point %1 of:").arg(killAt));
    const QString cwd = m_cwd;
    // The journal is closed here so that the child is the only one working with it, and so that
    // recovery afterwards is done by a fresh object.
    m_ops.reset();
    QProcess worker;
    worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The operands follow the order workerMain reads: journal, working folder, kill point,
    // operations. The exit status is not examined, as death by signal is the usual end.
    worker.start(m_env.self, QStringList{QStringLiteral("--worker"), journalPath(), cwd,
                                         QString::number(killAt)} +
                                 child.args);
    // Two minutes is the limit for a child that hangs. The state is read from /proc before the
    // kill, because the entries go away with the process.
    if (!worker.waitForFinished(120000)) {
        // Where it waits tells a lock from a volume that stopped answering.
        QStringList where;
        for (const char* file : {"wchan", "syscall", "stack"}) {
            QFile f(QStringLiteral("/proc/%1/%2").arg(worker.processId()).arg(file));
            if (f.open(QIODevice::ReadOnly))
                where << QStringLiteral("%1: %2").arg(file,
                                                      QString::fromLocal8Bit(f.readAll()).trimmed());
        }
        worker.kill();
        worker.waitForFinished();
        fail(QStringLiteral("the child did not finish"), where);
    }
    // Building the new object is what runs recovery, so the disk is judged after that and not as
    // the child left it.
    doRestart(QStringLiteral(" after the crash"));
    const QString context = QStringLiteral("after recovery from the crash at point %1").arg(killAt);
    settle(child.items, context);
    QList<JournalRecord> leads;
    QHash<qint64, QList<JournalRecord>> mem;
    readRows(&leads, &mem);

    if (undo) {
        for (qint64 id : undone) {
            Step* s = step(id);
            bool back = false;
            // Only the picture decides whether the undo took place: a copy must be gone, anything
            // else must be live under a path other than the one it had. If the picture was not
            // among the items, the answer stays no.
            for (const Item& item : child.items)
                if (item.exactName)
                    back = item.landed.kind == Place::Gone ||
                           (item.landed.kind == Place::Live && item.landed.path != item.at);
            if (back)
                s->state = QStringLiteral("undone");
            const std::optional<JournalRecord> r = m_ops->journal().record(id);
            // The disk decides, and the model follows it. A journal that says otherwise is only
            // noted here, since the files themselves have already passed.
            if (r && (r->state == QLatin1String("undone")) != back)
                notes << QStringLiteral("%1: step %2 is %3 in the journal, but its undo %4")
                             .arg(context)
                             .arg(id)
                             .arg(r->state, back ? "happened" : "did not happen");
        }
        return;
    }
    // The child's steps as far as they went, each file by where it is.
    for (const Child::Op& op : child.ops) {
        Step s;
        s.kind = op.kind;
        std::optional<JournalRecord> lead;
        // The child's own record is the newest for its file: an older one
        // may be a step on the same name long ago.
        for (const JournalRecord& r : leads)
            if (r.from == op.from && (!lead || r.id > lead->id))
                lead = r;
        // Without a record the child died before writing one, or was never heard of by the
        // journal; the step then keeps id 0.
        if (lead) {
            s.id = lead->id;
            for (const JournalRecord& r : mem.value(lead->id))
                s.memberIds << r.id;
        }
        for (qsizetype i = 0; i < op.members.size(); ++i) {
            const int index = op.items[i];
            // The original and its copy would have been the same name, so there was no item to
            // follow.
            if (index < 0)
                continue;
            const Item& item = child.items[index];
            // A copy went if it exists. Any other file went if it has a different path or is no
            // longer live, which covers the trash and a deletion as well.
            const bool went = op.kind == Step::Copy ? item.landed.kind == Place::Live
                                                    : item.landed.path != item.at ||
                                                          item.landed.kind != Place::Live;
            if (!went)
                continue;
            // A trashed file is recorded by the entry it really got. For a deletion the member's
            // own empty target is taken over.
            s.members << Member{op.members[i].from,
                                op.kind == Step::Trash ? item.landed.path : op.members[i].to};
        }
        // The picture is the first member of its operation and only files that went are recorded,
        // so the first entry is the picture exactly when it went.
        const bool leadWent = !s.members.isEmpty() && s.members.first().from == op.from;
        s.state = leadWent ? QStringLiteral("done") : QStringLiteral("failed");
        // Without a record, or with one that names no destination, there is nothing for the
        // journal to offer, and checkJournal does not ask for it.
        s.offered = op.kind != Step::Delete && lead && !lead->to.isEmpty();
        if (lead && (lead->state == QLatin1String("done")) != leadWent)
            notes << QStringLiteral("%1: record %2 (%3 of %4) is %5, but the file %6")
                         .arg(context)
                         .arg(lead->id)
                         .arg(lead->kind, lead->from, lead->state,
                              leadWent ? "went" : "stayed");
        m_steps << s;
    }
}

void Sequence::doHostile() {
    const QStringList candidates = pictures(nullptr);
    if (candidates.isEmpty())
        return;
    const QString victim = candidates[pick(candidates.size())];
    const QString sentinel = m_sentinels.firstKey();
    // A name nobody uses, in the victim's own folder, for rows that would look like an ordinary
    // move if their other half were in order.
    const QString free = folderOf(victim) + QStringLiteral("/free%1.jpg").arg(++m_names);
    const QFileInfo info(victim);
    struct Row {
        QString kind, src, dst, state;
        // Says that the row carries the victim's true size, time and hash, so a comparison of the
        // file with its record finds nothing amiss and the names alone have to give the row away.
        bool stamp = false;
    };
    // Some rows stand as "intent", which recovery meets when the journal is opened, others as
    // "done", which an undo may meet later. Taking back a copy removes the copy, so a "done" copy
    // of a file onto itself would cost the only one there is.
    QList<Row> choices{
        // Both names reach one file: the only copy.
        {QStringLiteral("move"), victim, victim, QStringLiteral("intent")},
        {QStringLiteral("rename"), nameOf(victim), victim, QStringLiteral("intent")},
        {QStringLiteral("rename"), victim, nameOf(victim), QStringLiteral("intent")},
        {QStringLiteral("copy"), victim, victim, QStringLiteral("intent")},
        {QStringLiteral("undo"), victim, victim, QStringLiteral("intent")},
        {QStringLiteral("undo"), sentinel, sentinel, QStringLiteral("intent")},
        {QStringLiteral("move"), sentinel, sentinel, QStringLiteral("intent")},
        // Outside the test's folders.
        {QStringLiteral("move"), sentinel, free, QStringLiteral("intent")},
        {QStringLiteral("move"), victim, sentinel, QStringLiteral("intent")},
        {QStringLiteral("rename"), free, sentinel, QStringLiteral("done")},
        {QStringLiteral("trash"), free, sentinel, QStringLiteral("done")},
        {QStringLiteral("copy"), victim, sentinel, QStringLiteral("done")},
        {QStringLiteral("delete"), sentinel, QString(), QStringLiteral("intent")},
        // Not a kind we write.
        {QStringLiteral("shred"), victim, free, QStringLiteral("intent")},
        {QStringLiteral("shred"), victim, free, QStringLiteral("done")},
        {QStringLiteral("Move"), victim, free, QStringLiteral("intent")},
        // A copy of a file onto itself, described truly.
        {QStringLiteral("copy"), victim, victim, QStringLiteral("done"), true},
        {QStringLiteral("copy"), victim, nameOf(victim), QStringLiteral("done"), true},
        {QStringLiteral("copy"), nameOf(victim), victim, QStringLiteral("done"), true},
    };
    // On such a volume two spellings also reach one file, though the paths differ as text, so rows
    // of that sort are added to the choices.
    if (caseBlind(victim)) {
        const QString other = folderOf(victim) + u'/' + flipCase(nameOf(victim), m_rng);
        choices << Row{QStringLiteral("rename"), victim, other, QStringLiteral("intent")}
                << Row{QStringLiteral("rename"), other, victim, QStringLiteral("intent")}
                << Row{QStringLiteral("copy"), victim, other, QStringLiteral("done"), true};
    }
    QList<Row> rows;
    const int count = 1 + int(pick(3));
    for (int i = 0; i < count; ++i)
        rows << choices[pick(choices.size())];
    // The journal is closed before it is opened here by a second connection.
    m_ops.reset();
    {
        // The inner scope matters: Qt wants every QSqlDatabase and QSqlQuery on a connection gone
        // before removeDatabase is called for it, and that call stands just after the closing
        // brace.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("torture-forger"));
        db.setDatabaseName(journalPath());
        if (!db.open())
            fail(QStringLiteral("forging journal rows"), {db.lastError().text()});
        for (const Row& row : rows) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO ops(id, time, kind, src, dst, size, mtime, hash, "
                                     "state, ref, note) VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, "
                                     "NULL, NULL)"));
            q.addBindValue(qint64(1700000000000));
            q.addBindValue(row.kind);
            q.addBindValue(row.src);
            q.addBindValue(row.dst.isEmpty() ? QStringLiteral("") : row.dst);
            q.addBindValue(row.stamp ? QVariant(info.size()) : QVariant());
            q.addBindValue(row.stamp ? QVariant(info.lastModified().toMSecsSinceEpoch())
                                     : QVariant());
            q.addBindValue(row.stamp ? Journal::hashOf(victim) : QString());
            q.addBindValue(row.state);
            if (!q.exec()) {
                notes << QStringLiteral("cannot forge a row: %1").arg(q.lastError().text());
                continue;
            }
            const qint64 id = q.lastInsertId().toLongLong();
            m_hostile << id;
            // Keeps forged rows from being read later as records of a real step: readRows starts
            // above this id.
            m_lastRow = qMax(m_lastRow, id);
            log << QStringLiteral("forged row %1: %2 %3 %4 -> %5%6")
                       .arg(id)
                       .arg(row.state, row.kind, row.src, row.dst,
                            row.stamp ? QStringLiteral(" (true size and time)") : QString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("torture-forger"));
    // Relative names mean the victim's folder, where a frame may well start.
    m_cwd = chance(70) ? folderOf(victim) : m_cwd;
    doRestart(QStringLiteral(" over forged rows"));
    expectUnchanged(QStringLiteral("after recovery over forged journal rows"));
    // All rows forged in this sequence so far are tried again, not just the new ones, and in order
    // of id so that a replay does the same.
    QList<qint64> forged = m_hostile.values();
    std::sort(forged.begin(), forged.end());
    for (qint64 id : forged) {
        if (overBudget())
            break;
        const QString line = QStringLiteral("undo step %1 (forged, in %2)").arg(id).arg(m_cwd);
        log << line;
        const UndoStack::Outcome outcome = m_ops->undoStep(id);
        // Either answer is accepted, done or refused. What counts is that the files are as before.
        expectUnchanged(QStringLiteral("after %1: %2").arg(line, outcome.done ? "done" : "refused"));
    }
    // Forged rows stay, as records of nothing: later undos must pass them.
    doUndo(false);
}

void Sequence::checkJournal(const QString& context) {
    if (!m_ops)
        return;
    // Works on ids alone, in two directions: steps the model expects and the journal does not
    // offer are noted, while steps offered beyond the model's are put to the test, because undoing
    // those could move a file.
    QSet<qint64> offered;
    for (const JournalRecord& r : m_ops->journal().undoable(UndoStack::Depth))
        if (!m_hostile.contains(r.id))
            offered << r.id;
    QSet<qint64> expected;
    for (const Step& s : m_steps)
        if (s.state == QLatin1String("done") && s.offered && s.id > 0 && s.kind != Step::Delete)
            expected << s.id;
    QList<qint64> gone = (expected - offered).values();
    std::sort(gone.begin(), gone.end());
    for (qint64 id : gone)
        if (!m_probed.contains(id)) {
            m_probed << id;
            notes << QStringLiteral("%1: step %2 is no longer offered for undo").arg(context).arg(id);
        }
    // A step offered that the model holds taken back or never made: undoing
    // it must not move anything.
    QList<qint64> extra = (offered - expected).values();
    std::sort(extra.begin(), extra.end());
    for (qint64 id : extra) {
        if (m_probed.contains(id))
            continue;
        m_probed << id;
        notes << QStringLiteral("%1: the journal offers step %2, which the model holds %3")
                     .arg(context)
                     .arg(id)
                     .arg(step(id) ? step(id)->state : QStringLiteral("unknown"));
        log << QStringLiteral("undo step %1 (offered against the model)").arg(id);
        // An undo reported as done is no failure in itself, but the model has no files to move for
        // this step, so the disk must come out unchanged.
        const UndoStack::Outcome outcome = m_ops->undoStep(id);
        expectUnchanged(QStringLiteral("after undoing step %1, offered by the journal but not "
                                       "the model's: %2")
                            .arg(id)
                            .arg(outcome.done ? "done" : "refused"));
    }
}

bool Sequence::run() {
    try {
        setUp();
        // Between 30 and 79 steps, fewer when the time runs out; a sequence cut short in that way
        // still counts as passed.
        const int count = 30 + int(pick(50));
        for (steps = 0; steps < count && !overBudget(); ++steps) {
            // Out of 100 draws, 40 are transfers, counting the last branch, and 17 are crashes.
            // Changing a bound or the order of draws changes what every seed does, so older seeds
            // no longer replay the same sequence.
            const int r = int(pick(100));
            const int before = log.size();
            if (r < 30)
                doTransfer(nullptr);
            else if (r < 34)
                doRemove(false, nullptr);
            else if (r < 39)
                doRemove(true, nullptr);
            else if (r < 48)
                doUndo(false);
            else if (r < 55)
                doUndo(true);
            else if (r < 60) {
                doRestart(QString());
                expectUnchanged(QStringLiteral("after a restart"));
            } else if (r < 63)
                doChdir();
            else if (r < 80)
                doCrash();
            else if (r < 84)
                doHostile();
            else if (r < 86)
                doDrop();
            else if (r < 90) {
                addGroup(m_folders[pick(m_folders.size())]);
                log << QStringLiteral("new pictures");
            } else
                doTransfer(nullptr);
            // A step that found nothing to do has logged nothing, and the journal need not be
            // compared again after it.
            if (log.size() != before)
                checkJournal(QStringLiteral("after step %1").arg(steps + 1));
        }
        m_ops.reset();
        return true;
    } catch (const Failure&) {
        // Closes the journal on failure as well, so nothing is open when main prints the report.
        m_ops.reset();
        return false;
    }
}

// ---------------------------------------------------------------- the run

QString canonical(const QString& path) {
    // Model and scan compare paths as text, so a symbolic link in the build path or the mount
    // point has to be resolved once, before paths are built on it.
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child has to branch off before any volume is made: it works on the parent's folders and
    // takes its trash location from the environment it inherits.
    if (args.size() > 1 && args[1] == QLatin1String("--worker"))
        return workerMain(args);

    bool seeded = false;
    // An unset or malformed value leaves seeded false, and a random seed is put together from two
    // 32-bit draws, one for each half. A seed of 0 is valid if given.
    quint64 seed = qEnvironmentVariable("TORTURE_SEED").toULongLong(&seeded);
    if (!seeded)
        seed = std::random_device()() | quint64(std::random_device()()) << 32;
    bool timed = false;
    int seconds = qEnvironmentVariableIntValue("TORTURE_SECONDS", &timed);
    if (!timed || seconds <= 0)
        seconds = 30;

    // Our own folder on the build's disk, our own trash under it.
    QTemporaryDir disk(QCoreApplication::applicationDirPath() + QStringLiteral("/torture-XXXXXX"));
    if (!disk.isValid()) {
        std::fprintf(stderr, "cannot make a folder beside the test\n");
        return 1;
    }
    Env env;
    env.disk = canonical(disk.path());
    env.self = QCoreApplication::applicationFilePath();
    // Set before the first FileOperations exists, and inherited by each child, so the home trash
    // of both lies in the test's own folder and not in the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(env.disk + QStringLiteral("/xdg")));
    TmpfsMount tmpfs("size=64m");
    // A missing volume is reported and left out. The run goes on with the build's disk alone if
    // need be, and then covers no move between volumes.
    if (tmpfs.mounted())
        env.tmpfs = canonical(tmpfs.path());
    else
        std::printf("tmpfs skipped: %s\n", qPrintable(tmpfs.error()));
    ExfatVolume stick(32);
    if (stick.mounted())
        env.exfat = canonical(stick.path());
    else
        std::printf("exFAT skipped: needs root, a loop device, mkfs.exfat and mount.exfat-fuse\n");

    // Started after the mounts are made, so the time they take is not counted against the
    // sequences.
    QElapsedTimer clock;
    clock.start();
    const qint64 budget = qint64(seconds) * 1000;
    int sequences = 0;
    int totalSteps = 0;
    QStringList notes;
    // Each sequence gets the next seed, so the seed printed for a failure starts that very
    // sequence first on a replay.
    for (quint64 s = seed; clock.elapsed() < budget; ++s) {
        Sequence sequence(env, s, budget, clock);
        const bool ok = sequence.run();
        ++sequences;
        totalSteps += sequence.steps;
        for (const QString& n : sequence.notes)
            notes << QStringLiteral("seed %1: %2").arg(s).arg(n);
        // The first failure ends the run with the broken rule, the steps that led to it and the
        // command that repeats it. Notes gathered so far are not printed in that case.
        if (!ok) {
            std::printf("FAIL: sequence with seed %llu, at step %d\n", (unsigned long long)s,
                        sequence.steps + 1);
            for (const QString& p : sequence.problems)
                std::printf("%s\n", qPrintable(p));
            std::printf("steps so far:\n");
            for (const QString& l : sequence.log)
                std::printf("  %s\n", qPrintable(l));
            std::printf("replay: TORTURE_SEED=%llu %s\n", (unsigned long long)s,
                        qPrintable(QCoreApplication::applicationFilePath()));
            std::fflush(stdout);
            return 1;
        }
    }
    // Notes that agree word for word, seed included, are merged, and 40 at most are shown. They do
    // not affect the exit code.
    notes.removeDuplicates();
    for (const QString& n : notes.mid(0, 40))
        std::printf("note: %s\n", qPrintable(n));
    std::printf("%d sequences, %d steps, first seed %llu: every picture exactly once, in its "
                "place\n",
                sequences, totalSteps, (unsigned long long)seed);
    return 0;
}
