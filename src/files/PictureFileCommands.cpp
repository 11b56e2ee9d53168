#include "files/PictureFileCommands.h"

#include "common/errorguard.h"
#include "files/UCategories.h"
#include "files/UHistory.h"
#include "files/URename.h"
#include "files/companions.h"
#include "files/filecommands.h"
#include "platform/fileops.h"
#include "platform/settingsstore.h"
#include "slides/UMDISlide.h"
#include "slides/picturecache.h"
#include "slides/slidecontext.h"
#include "slides/slidewindows.h"

#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// The active window's current entry, or nothing when there is no picture.
std::optional<TakenEntry> currentEntry(TFrmSlide* window) {
    if (!window || window->SlideIndex < 0 || window->SlideIndex >= window->SlideList.size())
        return std::nullopt;
    return TakenEntry{window->SlideIndex, window->SlideList[window->SlideIndex]};
}

} // namespace

PictureFileCommands::PictureFileCommands(SlideWindows& windows, QWidget* parent, QAction* undoItem)
    : m_windows(windows), m_parent(parent), m_undoItem(undoItem) {
    m_session.operations = &m_operations;
    // Steps from earlier sessions can be taken back from the start.
    m_undoItem->setText(m_operations.undoText());
    m_undoItem->setEnabled(m_operations.canUndo());
}

void PictureFileCommands::reportJournal() {
    const QStringList recovered = m_operations.takeRecovered();
    if (!recovered.isEmpty()) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Interrupted Operations"),
                        QStringLiteral("File operations cut off when the program last ended "
                                       "were settled:\n\n") +
                            recovered.join(u'\n'),
                        QMessageBox::Ok, m_parent);
        box.setObjectName(QStringLiteral("RecoveryBox"));
        box.exec();
    }
    tellJournalNotices();
}

// Said once where it happens; sorting goes on either way.
void PictureFileCommands::tellJournalNotices() {
    const QStringList notices = m_operations.takeJournalNotices();
    if (notices.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Journal"), notices.join(u'\n'),
                    QMessageBox::Ok, m_parent);
    box.setObjectName(QStringLiteral("JournalBox"));
    box.exec();
    if (m_parent->isVisible())
        m_parent->activateWindow();
}

void PictureFileCommands::attachRenameDialog(TRenameDlg* dialog) {
    m_dialog = dialog;
    if (dialog)
        dialog->setSession(&m_session);
}

// Shows the rename dialog for the active window's current picture; a result
// replaces the entry the path came from and the window steps on from there.
void PictureFileCommands::renameCurrentFile(int mode, bool makeTargetDir) {
    const QPointer<TFrmSlide> window = m_windows.activeSlide();
    const std::optional<TakenEntry> taken = currentEntry(window);
    if (!taken || !m_dialog)
        return;
    m_operations.setMoveCompanions(MoveCompanions);
    m_session.CurrentFile = taken->path;
    m_dialog->Mode = mode;
    m_dialog->CreateTargetDir = makeTargetDir;
    m_dialog->exec();
    m_dialog->CreateTargetDir = false;
    // The dialog has no parent to hand the keyboard back to, and the next
    // key press belongs to the pictures.
    m_parent->activateWindow();
    const QString result = m_dialog->ResultName;
    updateUndoItem();
    if (result.isEmpty() || !window)
        return;
    if (mode == 1 && result != taken->path)
        followMovedCompanions();
    // Past this point the file is where the dialog put it; nothing that
    // follows may report a failure about it.
    try {
        const std::optional<qsizetype> at = locateEntry(window->SlideList, *taken);
        if (!at)
            return;
        if (mode == 1 && result != taken->path)
            window->cache().rename(taken->path, result);
        window->setWindowTitle(result);
        window->SlideList[*at] = result;
        window->SlideIndex = int(*at);
        window->SBNextClick();
    } catch (...) {
    }
}

void PictureFileCommands::rename() {
    renameCurrentFile(1, false);
}

void PictureFileCommands::copy() {
    renameCurrentFile(2, false);
}

void PictureFileCommands::moveToCategory(int letter) {
    if (!m_windows.activeSlide() || !m_dialog)
        return;
    const CategoryTable table(CategoryRoot, CategoryFolders);
    m_dialog->TargetDir = table.folder(letter);
    renameCurrentFile(1, true);
}

void PictureFileCommands::deleteCurrent() {
    const QPointer<TFrmSlide> window = m_windows.activeSlide();
    const std::optional<TakenEntry> taken = currentEntry(window);
    if (!taken)
        return;
    m_session.CurrentFile = taken->path;
    m_operations.setMoveCompanions(MoveCompanions);
    QString question = deleteConfirmationText(m_session.CurrentFile, DeleteToTrash);
    if (const QList<GroupMember> companions = m_operations.companionsOf(taken->path);
        !companions.isEmpty())
        question += QStringLiteral("\r\nwith its companion files:\r\n") + companionList(companions);
    QMessageBox ask(QMessageBox::Warning, QStringLiteral("Warning"), question,
                    QMessageBox::Yes | QMessageBox::No, m_parent);
    ask.setObjectName(QStringLiteral("DeleteBox"));
    const int answer = ask.exec();
    // Without a window manager nothing hands the keyboard back.
    m_parent->activateWindow();
    if (answer != QMessageBox::Yes)
        return;
    m_operations.moveToTrash = DeleteToTrash;
    const FileOpResult deleted = m_operations.remove(taken->path);
    updateUndoItem();
    if (!deleted.ok()) {
        showErrorBox(deleteFailureText(fileAttributes(taken->path)), m_parent);
        return;
    }
    if (!window)
        return;
    window->cache().forget(taken->path);
    const std::optional<qsizetype> at = locateEntry(window->SlideList, *taken);
    if (!at)
        return;
    window->SlideList.removeAt(*at);
    window->SlideIndex = int(*at);
    // A deleted twin leaves the list too.
    for (const GroupMember& gone : m_operations.lastCompanions())
        for (qsizetype i = window->SlideList.size() - 1; i >= 0; --i)
            if (window->SlideList[i] == gone.from) {
                window->SlideList.removeAt(i);
                if (i < window->SlideIndex)
                    --window->SlideIndex;
            }
    window->context().applyNavigationRule(window->SlideList.size());
    window->ShowCurrentPicture();
}

// A twin that is itself in a window's list follows there: its entry takes
// the new path.
void PictureFileCommands::followMovedCompanions() {
    for (const GroupMember& moved : m_operations.lastCompanions()) {
        PictureCache::shared().rename(moved.from, moved.to);
        for (TFrmSlide* w : m_windows.slideWindows())
            for (QString& entry : w->SlideList)
                if (entry == moved.from)
                    entry = moved.to;
    }
}

void PictureFileCommands::updateUndoItem() {
    m_undoItem->setText(m_operations.undoText());
    m_undoItem->setEnabled(m_operations.canUndo());
    tellJournalNotices();
}

// A refused step would block every older one for good; the user may let it
// go, but nothing is dropped without asking.
void PictureFileCommands::offerToDropRefusedStep(const QString& why) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    why + QStringLiteral("\n\nDrop this step from the undo list, so that older "
                                         "steps can be undone? No file is touched."),
                    QMessageBox::Ok | QMessageBox::Discard, m_parent);
    box.setObjectName(QStringLiteral("UndoRefusedBox"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("&Drop Step"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    const bool drop = box.exec() == QMessageBox::Discard;
    m_parent->activateWindow();
    if (drop) {
        m_operations.dropUndoStep();
        updateUndoItem();
    }
}

void PictureFileCommands::undo() {
    const UndoStack::Outcome outcome = m_operations.undo();
    updateUndoItem();
    if (!outcome.done) {
        offerToDropRefusedStep(outcome.message);
        return;
    }
    followUndo(outcome.step);
    if (m_history)
        m_history->reload();
}

void PictureFileCommands::showHistory() {
    if (!m_history) {
        m_history = new THistoryDlg(m_operations.journal(), m_parent);
        m_history->setWindowFlag(Qt::Window);
        connect(m_history, &THistoryDlg::openRequested, this,
                [this](const QString& path) { Q_EMIT openRequested({path}); });
        connect(m_history, &THistoryDlg::undoRequested, this, &PictureFileCommands::undoStep);
    } else {
        m_history->reload();
    }
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

void PictureFileCommands::undoStep(qint64 journalId) {
    const UndoStack::Outcome outcome = m_operations.undoStep(journalId);
    updateUndoItem();
    if (m_history)
        m_history->reload();
    if (!outcome.done) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), outcome.message,
                        QMessageBox::Ok, m_history ? static_cast<QWidget*>(m_history) : m_parent);
        box.setObjectName(QStringLiteral("UndoRefusedBox"));
        box.exec();
        return;
    }
    followUndo(outcome.step);
}

void PictureFileCommands::followUndo(const FileStep& step) {
    // The twin's entries follow it back.
    if (step.kind != FileStep::Copy)
        for (const GroupMember& c : step.companions) {
            PictureCache::shared().rename(c.to, c.from);
            for (TFrmSlide* w : m_windows.slideWindows())
                for (QString& entry : w->SlideList)
                    if (entry == c.to)
                        entry = c.from;
        }
    // One cache serves every window.
    if (step.kind == FileStep::Copy)
        PictureCache::shared().forget(step.to);
    else
        PictureCache::shared().rename(step.to, step.from);
    for (TFrmSlide* w : m_windows.slideWindows()) {
        bool current = false;
        for (qsizetype i = 0; i < w->SlideList.size(); ++i) {
            if (w->SlideList[i] != step.to)
                continue;
            w->SlideList[i] = step.from;
            current = current || i == w->SlideIndex;
        }
        // The window stays where it is; only its caption and picture
        // follow the file back.
        if (current)
            w->ShowCurrentPicture();
    }
}

void PictureFileCommands::editCategories() {
    TCategoriesDlg dialog(m_parent);
    dialog.setTable(CategoryRoot, CategoryFolders);
    dialog.ChkDeleteToTrash->setChecked(DeleteToTrash);
    dialog.ChkMoveCompanions->setChecked(MoveCompanions);
    const int answer = dialog.exec();
    m_parent->activateWindow();
    if (answer != QDialog::Accepted)
        return;
    CategoryRoot = dialog.root();
    CategoryFolders = dialog.folders();
    DeleteToTrash = dialog.ChkDeleteToTrash->isChecked();
    MoveCompanions = dialog.ChkMoveCompanions->isChecked();
}

namespace {
QString categoryKey(int letter) {
    return QStringLiteral("Category %1").arg(QChar(u'A' + letter));
}
} // namespace

void PictureFileCommands::readSettings(SettingsStore& settings) {
    CategoryRoot = settings.read(QStringLiteral("Category Root")).value_or(QString());
    for (int i = 0; i < CategoryTable::Count; ++i)
        CategoryFolders[size_t(i)] = settings.read(categoryKey(i)).value_or(QString());
    DeleteToTrash = settings.read(QStringLiteral("Delete To Trash")) == QStringLiteral("1");
    MoveCompanions = settings.read(QStringLiteral("Move Companions")).value_or(QString()) != "0";
}

void PictureFileCommands::writeSettings(SettingsStore& settings) {
    settings.writeOrRemove(QStringLiteral("Category Root"), CategoryRoot);
    for (int i = 0; i < CategoryTable::Count; ++i)
        settings.writeOrRemove(categoryKey(i), CategoryFolders[size_t(i)]);
    settings.writeOrRemove(QStringLiteral("Delete To Trash"),
                           DeleteToTrash ? QStringLiteral("1") : QString());
    // Only the change from the usual is written.
    settings.writeOrRemove(QStringLiteral("Move Companions"),
                           MoveCompanions ? QString() : QStringLiteral("0"));
}
