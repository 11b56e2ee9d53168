/*
 * Settles the decisions behind the file commands without touching a file: which folder a
 * Ctrl+letter key files into, which list entry a command still refers to, and what the delete
 * messages say. A shortcut becomes a letter number from 0 to 25 in categoryLetterOf, and
 * CategoryTable turns that number into a folder.
 */
#include "files/filecommands.h"

#include "common/pathparts.h"

#include <QDir>

namespace {

// One word per letter; an empty word files into the root itself.
constexpr std::array<const char*, CategoryTable::Count> categoryWords = {
    "animals",   "buildings", "",       "details",    "events", "family", "garden",  "holidays",
    "interiors", "journeys",  "kids",   "landscapes", "macro",  "nature", "objects", "portraits",
    "error",     "series",    "sports", "travel",     "",       "",       "water",   "xmas",
    "",          ""};

} // namespace

QString CategoryTable::defaultRoot() {
#ifdef Q_OS_WIN
    return QStringLiteral("h:\\pic\\");
#else
    return QDir::homePath() + QStringLiteral("/pic/");
#endif
}

CategoryTable::CategoryTable(const QString& root, const Folders& folders)
    : m_root(root.isEmpty() ? defaultRoot() : root), m_folders(folders) {
    // rootFolder joins by plain appending, so the root must end in a separator; a forward slash
    // counts on every platform.
    if (!m_root.endsWith(pathSeparator()) && !m_root.endsWith(u'/'))
        m_root += pathSeparator();
}

QString CategoryTable::folder(int letter) const {
    // An empty entry means none was given, and a letter out of range also falls through, to get an
    // empty string from rootFolder.
    if (letter >= 0 && letter < Count && !m_folders[size_t(letter)].isEmpty())
        return m_folders[size_t(letter)];
    return rootFolder(letter);
}

QString CategoryTable::rootFolder(int letter) const {
    if (letter < 0 || letter >= Count)
        return {};
    // Letter 0 gives the root plus "animals"; letter 2 has an empty word and gives the root with
    // its closing separator.
    return m_root + QLatin1String(categoryWords[size_t(letter)]);
}

std::optional<int> categoryLetterOf(const QKeySequence& shortcut) {
    for (int i = 0; i < CategoryTable::Count; ++i)
        if (shortcut == QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_A + i)))
            return i;
    return std::nullopt;
}

std::optional<qsizetype> locateEntry(const QStringList& list, const TakenEntry& taken) {
    if (taken.index >= 0 && taken.index < list.size() && list[taken.index] == taken.path)
        return taken.index;
    // A list may name one file twice; the copy nearest the old place is the
    // one the user was looking at.
    std::optional<qsizetype> best;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i] != taken.path)
            continue;
        // The strict comparison leaves a tie with the earlier entry: copies at 1 and 5 with the
        // old place at 3 give 1. An index of -1 finds the first copy.
        if (!best || qAbs(i - taken.index) < qAbs(*best - taken.index))
            best = i;
    }
    return best;
}

QString deleteConfirmationText(const QString& path, bool toTrash) {
    if (toTrash)
        return QStringLiteral("Are you sure you want to move the file to the trash : \r\n") + path;
    return QStringLiteral("Are you sure you want to delete the file : \r\n") + path;
}

QString deleteFailureText(const std::optional<FileAttributes>& attributes) {
    if (!attributes)
        return QStringLiteral("File not deleted\r\n The file no longer exists.");
    // The reasons add up, so a file both read-only and hidden ends in "Readonly Hidden".
    QString text = QStringLiteral("File not deleted\r\n File is :");
    if (attributes->readOnly)
        text += QStringLiteral("Readonly");
    if (attributes->system)
        text += QStringLiteral(" System file");
    if (attributes->hidden)
        text += QStringLiteral(" Hidden");
    return text;
}
