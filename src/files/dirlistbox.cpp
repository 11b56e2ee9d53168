/*
 * Turns a folder path into one flat list of entries that reads as a tree. The rebuild stores a
 * path and a depth in each item; the delegate reads the depth to indent the row, and a click reads
 * the path back through folderOf. That path travels by a queued call to setDirectory, which checks
 * it, stores it in m_directory, rebuilds from there and then emits directoryChanged, so listeners
 * find the new list in place.
 */
#include "files/dirlistbox.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

constexpr int levelRole = Qt::UserRole + 1;
constexpr int folderRole = Qt::UserRole;
constexpr int itemHeight = 16;
constexpr int indentPerLevel = 8;

// Indents each entry by its depth below the root, as a tree would.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shifted(option);
        // Only the left edge moves, so the row gets narrower and its right edge stays put: level 3
        // starts 24 pixels in.
        shifted.rect.adjust(index.data(levelRole).toInt() * indentPerLevel, 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), itemHeight};
    }
};

} // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new IndentDelegate(this));
    setUniformItemSizes(true);
    // Entering a folder rebuilds the list, deleting the clicked entry, so it
    // waits for the click to finish; only the folder's path may wait with it,
    // as a second click can rebuild the list first.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        QMetaObject::invokeMethod(
            this, [this, folder = folderOf(item)] { setDirectory(folder); }, Qt::QueuedConnection);
    });
}

QString DirectoryListBox::folderOf(const QListWidgetItem* item) {
    return item ? item->data(folderRole).toString() : QString();
}

bool DirectoryListBox::setDirectory(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isDir() || !info.isExecutable())
        return false;
    // Makes different spellings of one folder compare equal below; symbolic links are not
    // resolved.
    const QString clean = QDir::cleanPath(info.absoluteFilePath());
    // Already there counts as success, but without a rebuild or a signal, so a listener that sets
    // the same folder again cannot loop.
    if (clean == m_directory)
        return true;
    m_directory = clean;
    rebuild();
    emit directoryChanged(m_directory);
    return true;
}

void DirectoryListBox::rebuild() {
    clear();
    QStringList ancestors;
    // Climbs until cdUp fails at the root; prepending puts the root first, so /a/b gives "/",
    // "/a", "/a/b".
    for (QDir dir(m_directory);;) {
        ancestors.prepend(dir.absolutePath());
        if (!dir.cdUp())
            break;
    }
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    auto add = [this](const QString& folder, const QIcon& icon, int level) {
        // A root has no file name and is shown by its whole path.
        const QString name = QFileInfo(folder).fileName();
        auto* item = new QListWidgetItem(icon, name.isEmpty() ? folder : name, this);
        item->setData(folderRole, folder);
        item->setData(levelRole, level);
    };
    for (int i = 0; i < ancestors.size(); ++i)
        add(ancestors[i], openIcon, i);
    // Must come before the subfolders are added: only now is the last row the current folder.
    setCurrentRow(count() - 1);

    QStringList children =
        QDir(m_directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(children.begin(), children.end(),
              [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    const QDir here(m_directory);
    // One level below the current folder: with three ancestors it sits at level 2 and its
    // subfolders at 3.
    for (const QString& child : children)
        add(here.filePath(child), closedIcon, int(ancestors.size()));
}
