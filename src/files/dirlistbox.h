#pragma once

#include <QListWidget>

// A folder list: the current folder's ancestors from the root down, then its
// subfolders. A click on an entry enters that folder.
class DirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    QString directory() const { return m_directory; }
    // Enters a folder; false (and nothing changes) when it cannot be entered.
    bool setDirectory(const QString& path);
    // The folder an entry stands for.
    static QString folderOf(const QListWidgetItem* item);

Q_SIGNALS:
    void directoryChanged(const QString& directory);

private:
    void rebuild();
    QString m_directory;
};
