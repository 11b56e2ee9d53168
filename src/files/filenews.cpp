/*
 * Builds the status line's sentences from paths, counts and step records alone, without looking at
 * the disk. Each sentence names files by their last part and folders by folderName; the companion
 * count and the undo key are added by helpers that return nothing when there is nothing to tell.
 */
#include "files/filenews.h"

#include "common/pathparts.h"

#include <QDir>

namespace {

QString folderName(const QString& path) {
    // Cleaned first, so that doubled or trailing slashes don't yield an empty name:
    // /pic//water/a.jpg gives "water". A folder with no name of its own, such as a root, is given
    // whole.
    const QString folder = extractFileDir(QDir::cleanPath(path));
    const QString name = extractFileName(folder);
    return name.isEmpty() ? folder : name;
}

QString along(qsizetype companions) {
    // The pieces from here and from undoHint bring their own leading space, so callers append them
    // directly.
    if (companions <= 0)
        return {};
    if (companions == 1)
        return QStringLiteral(" with its companion file");
    return QStringLiteral(" with %1 companion files").arg(companions);
}

QString undoHint(const QString& undoKey) {
    return undoKey.isEmpty() ? QString() : QStringLiteral(" \u2014 %1 undoes").arg(undoKey);
}

} // namespace

QString transferNews(bool copy, const QString& from, const QString& to, qsizetype companions,
                     const QString& undoKey) {
    const QString name = extractFileName(from);
    const QString newName = extractFileName(to);
    // Compared as text, so both paths need the same spelling of the folder to count as a rename.
    const bool sameFolder = extractFileDir(from) == extractFileDir(to);
    // The names go into one arg call together, so a "%1" inside a file name is not taken for a
    // placeholder. Copying /p/a.jpg to /q/b.jpg reads "Copied a.jpg to q as b.jpg".
    QString what;
    if (sameFolder)
        what = QStringLiteral("%1 %2 %3 %4")
                   .arg(copy ? QStringLiteral("Copied") : QStringLiteral("Renamed"), name,
                        copy ? QStringLiteral("as") : QStringLiteral("to"), newName);
    else if (newName == name)
        what = QStringLiteral("%1 %2 to %3")
                   .arg(copy ? QStringLiteral("Copied") : QStringLiteral("Moved"), name,
                        folderName(to));
    else
        what = QStringLiteral("%1 %2 to %3 as %4")
                   .arg(copy ? QStringLiteral("Copied") : QStringLiteral("Moved"), name,
                        folderName(to), newName);
    return what + along(companions) + undoHint(undoKey);
}

QString deleteNews(const QString& path, bool toTrash, qsizetype companions,
                   const QString& undoKey) {
    const QString name = extractFileName(path);
    // Nothing can take this delete back, so undoKey is ignored even when given.
    if (!toTrash)
        return QStringLiteral("Deleted %1%2 for good").arg(name, along(companions));
    return QStringLiteral("Moved %1%2 to the trash").arg(name, along(companions)) +
           undoHint(undoKey);
}

QString undoNews(const FileStep& step) {
    // The step went from `from` to `to`; the undo went the other way.
    const QString original = extractFileName(step.from);
    // A move may have renamed the file and the trash may hold it under another name, so those two
    // report the name and folder in step.from, where the file is now.
    switch (step.kind) {
    case FileStep::Rename:
        return QStringLiteral("Undone: %1 is %2 again").arg(extractFileName(step.to), original);
    case FileStep::Move:
        return QStringLiteral("Undone: %1 is back in %2").arg(original, folderName(step.from));
    case FileStep::Copy:
        return QStringLiteral("Undone: the copy %1 is gone").arg(extractFileName(step.to));
    case FileStep::Trash:
        return QStringLiteral("Undone: %1 is back from the trash in %2")
            .arg(original, folderName(step.from));
    }
    // A kind without a sentence above, such as FileStep::Rewrite, gives an empty string.
    return {};
}

QString alreadyFiledNews(const QString& path) {
    return QStringLiteral("%1 is in %2 already").arg(extractFileName(path), folderName(path));
}
