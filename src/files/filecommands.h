#pragma once

#include "platform/fileops.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// The 26 folders the Ctrl+letter keys move pictures into, A to Z.
class CategoryTable {
public:
    static constexpr int Count = 26;

    // Where the folders lie when nothing else is set: the home folder's "pic".
    static QString defaultRoot();

    using Folders = std::array<QString, Count>;

    // An empty root means the default one; a folder given for a letter
    // replaces that letter's own.
    explicit CategoryTable(const QString& root = {}, const Folders& folders = {});

    QString root() const { return m_root; }
    // The folder of a letter, 0 for A; the root itself for some letters.
    QString folder(int letter) const;
    // The letter's folder under the root, whatever was given for it.
    QString rootFolder(int letter) const;

private:
    QString m_root;
    Folders m_folders;
};

// The letter (0 for A) whose Ctrl+letter key is shortcut, tried from A to Z;
// nothing when it is none of them.
std::optional<int> categoryLetterOf(const QKeySequence& shortcut);

// A list entry a command took its path from. The list may have moved on
// meanwhile (a slide show keeps ticking behind a modal dialog), so the entry
// is found again by its path before it is changed.
struct TakenEntry {
    qsizetype index = -1;
    QString path;
};

// Where the taken entry is now: its old position when that still holds the
// path, else the nearest position that does; nothing when the path is gone.
std::optional<qsizetype> locateEntry(const QStringList& list, const TakenEntry& taken);

// The delete command's texts.
// toTrash: Del moves files into the desktop's trash instead.
QString deleteConfirmationText(const QString& path, bool toTrash = false);
// attributes: as read after the failed delete; nothing when they could not be.
QString deleteFailureText(const std::optional<FileAttributes>& attributes);
