#include "files/PictureFileCommands.h"

#include "common/errorguard.h"
#include "common/pathparts.h"
#include "files/UCategories.h"
#include "files/UHistory.h"
#include "files/URename.h"
#include "files/companions.h"
#include "files/filecommands.h"
#include "files/filenews.h"
#include "files/freename.h"
#include "platform/fileops.h"
#include "platform/photometa.h"
#include "platform/settingsstore.h"
#include "slides/UMDISlide.h"
#include "slides/picturecache.h"
#include "slides/slidecontext.h"
#include "slides/slidewindows.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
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
    tellSettled(QStringLiteral("File operations cut off when the program last ended were "
                               "settled:"));
    tellJournalNotices();
}

void PictureFileCommands::tellSettled(const QString& intro) {
    const QStringList recovered = m_operations.takeRecovered();
    if (recovered.isEmpty())
        return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Interrupted Operations"),
                    intro + QStringLiteral("\n\n") + recovered.join(u'\n'), QMessageBox::Ok,
                    m_parent);
    box.setObjectName(QStringLiteral("RecoveryBox"));
    box.exec();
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
    if (result.isEmpty())
        return;
    if (result != taken->path)
        tellTransfer(mode == 2, taken->path, result);
    followResult(window, taken, result, mode == 1 && result != taken->path);
}

// The window's entry takes the result and the window steps on from there.
void PictureFileCommands::followResult(const QPointer<TFrmSlide>& window,
                                       const std::optional<TakenEntry>& taken,
                                       const QString& result, bool moved) {
    // Past this point the file is where the dialog put it; nothing that
    // follows may report a failure about it.
    try {
        const std::optional<qsizetype> at =
            window ? locateEntry(window->SlideList, *taken) : std::nullopt;
        if (at)
            window->SlideIndex = int(*at);
        // The index marks the picture's entry while the lists change round it.
        const QStringList twins = moved ? followMovedFile(taken->path, result) : QStringList();
        for (TFrmSlide* w : m_windows.slideWindows())
            if (w != window)
                w->followList();
        if (!at) {
            if (window)
                window->followList();
            return;
        }
        window->setWindowTitle(result);
        window->SlideList[window->SlideIndex] = result;
        // A twin renamed along with it was sorted with it: the step goes
        // past its entry to the next picture.
        const bool random = window->context().randomOrder();
        qsizetype last = window->SlideIndex;
        while (!random && last + 1 < window->SlideList.size() &&
               twins.contains(window->SlideList[last + 1]))
            ++last;
        if (random || last + 1 < window->SlideList.size() || window->context().loops()) {
            window->SlideIndex = int(last);
            window->SBNextClick();
        } else {
            // Nothing but its twin after it: it stays, as at the list's end.
            window->setTimerRunning(false);
            window->ShowCurrentPicture();
        }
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
    if (!AskBeforeFiling) {
        fileWithoutAsking(letter);
        return;
    }
    m_dialog->TargetDir = table.folder(letter);
    renameCurrentFile(1, true);
}

// Under its own name, or the next one free for it and its companions, and
// on to the next picture.
void PictureFileCommands::fileWithoutAsking(int letter) {
    const QPointer<TFrmSlide> window = m_windows.activeSlide();
    const std::optional<TakenEntry> taken = currentEntry(window);
    if (!taken)
        return;
    m_operations.setMoveCompanions(MoveCompanions);
    const QString folder =
        QDir::cleanPath(CategoryTable(CategoryRoot, CategoryFolders).folder(letter));
    QString target = folder + u'/' + extractFileName(taken->path);
    if (target == taken->path) {
        Q_EMIT told(alreadyFiledNews(target));
        followResult(window, taken, target, false);
        return;
    }
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        showErrorBox(QStringLiteral("Could not make the folder \"%1\".").arg(folder), m_parent);
        return;
    }
    FileOpResult outcome = m_operations.transfer(false, taken->path, target);
    if (outcome.status == FileOpResult::TargetExists) {
        QStringList tails;
        for (const GroupMember& c : m_operations.companionsOf(taken->path))
            tails << companionTail(extractFileName(taken->path), extractFileName(c.from));
        target = SuggestFreeName(target, nativePathStyle(), listFolderEntries, tails).path;
        outcome = m_operations.transfer(false, taken->path, target);
    }
    updateUndoItem();
    if (!outcome.ok()) {
        showErrorBox(outcome.message, m_parent);
        return;
    }
    tellTransfer(false, taken->path, target);
    followResult(window, taken, target, true);
}

QString PictureFileCommands::undoKey() const {
    return m_undoItem->shortcut().toString(QKeySequence::NativeText);
}

void PictureFileCommands::tellTransfer(bool copy, const QString& from, const QString& to) {
    Q_EMIT told(transferNews(copy, from, to, m_operations.lastCompanions().size(), undoKey()));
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
    Q_EMIT told(deleteNews(taken->path, DeleteToTrash, m_operations.lastCompanions().size(),
                           DeleteToTrash ? undoKey() : QString()));
    // The picture and what went with it leave every list that held them.
    PictureCache& cache = PictureCache::shared();
    QStringList gone{taken->path};
    for (const GroupMember& c : m_operations.lastCompanions())
        gone << c.from;
    if (window)
        if (const std::optional<qsizetype> at = locateEntry(window->SlideList, *taken))
            window->SlideIndex = int(*at);
    for (const QString& path : gone)
        cache.forget(path);
    for (TFrmSlide* w : m_windows.slideWindows()) {
        for (const QString& path : gone)
            w->dropEntries(path);
        w->followList();
    }
}

// Every list follows a picture moved or renamed, and its companions: a twin
// renamed beside it keeps its entry under its new name; one filed elsewhere
// with it leaves the lists, being no picture to sort on its own any more.
// Gives the twins' entries that stay, by their new paths.
QStringList PictureFileCommands::followMovedFile(const QString& from, const QString& to) {
    PictureCache& cache = PictureCache::shared();
    const bool renamed = extractFileDir(from) == extractFileDir(to);
    cache.rename(from, to);
    QStringList kept;
    for (const GroupMember& c : m_operations.lastCompanions()) {
        cache.rename(c.from, c.to);
        if (renamed)
            kept << c.to;
    }
    for (TFrmSlide* w : m_windows.slideWindows()) {
        w->renameEntries(from, to);
        for (const GroupMember& c : m_operations.lastCompanions()) {
            if (renamed)
                w->renameEntries(c.from, c.to);
            else
                w->dropEntries(c.from);
        }
    }
    return kept;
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

// Another frame on the same journal may have ended halfway through an
// operation since we started; undo settles it first, and the user hears so.
void PictureFileCommands::tellSettledMeanwhile() {
    tellSettled(QStringLiteral("File operations another Korvane left unfinished when it ended "
                               "were settled:"));
}

void PictureFileCommands::undo() {
    const UndoStack::Outcome outcome = m_operations.undo();
    tellSettledMeanwhile();
    updateUndoItem();
    if (!outcome.done) {
        offerToDropRefusedStep(outcome.message);
        return;
    }
    followUndo(outcome.step);
    Q_EMIT told(undoNews(outcome.step));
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
    tellSettledMeanwhile();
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
    Q_EMIT told(undoNews(outcome.step));
}

void PictureFileCommands::followUndo(const FileStep& step) {
    // A rating taken back changes no list: its picture's rating is news.
    if (step.kind == FileStep::Rewrite) {
        const QString picture = m_ratedPictures.value(step.from);
        if (!picture.isEmpty())
            Q_EMIT ratingChanged(picture, readRating(picture));
        return;
    }
    // Each file the undo put back (from), and where it had been (to).
    QList<GroupMember> back;
    if (step.kind != FileStep::Copy)
        back = step.companions;
    back << GroupMember{step.from, step.to};
    // One cache serves every window; nothing it holds under a path a file
    // came back to may be shown for it.
    PictureCache& cache = PictureCache::shared();
    QStringList fresh;
    QStringList goneCopies;
    for (const GroupMember& m : back) {
        if (step.kind == FileStep::Copy)
            cache.forget(m.to);
        else if (step.kind == FileStep::Trash)
            cache.forget(m.from);
        else
            cache.rename(m.to, m.from);
        fresh << m.from;
    }
    if (step.kind == FileStep::Copy)
        for (const GroupMember& c : step.companions) {
            cache.forget(c.to);
            goneCopies << c.to;
        }
    for (TFrmSlide* w : m_windows.slideWindows()) {
        for (const GroupMember& m : back) {
            w->renameEntries(m.to, m.from);
            // A copy's original never left.
            if (step.kind != FileStep::Copy)
                w->returnEntry(m.from);
        }
        for (const QString& copy : goneCopies)
            w->dropEntries(copy);
        // The window stays on its picture; one that showed a file that came
        // back shows it afresh.
        w->followList(fresh);
    }
}

namespace {

// The whole of a file, for a rewrite; nothing, with why, when it cannot be read.
std::optional<QByteArray> readWhole(const QString& path, QString* why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (bytes.size() != file.size()) {
        *why = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

} // namespace

void PictureFileCommands::setRating(int rating) {
    const std::optional<TakenEntry> taken = currentEntry(m_windows.activeSlide());
    if (!taken || rating < RatingRejected || rating > 5)
        return;
    const QString& picture = taken->path;
    // A sidecar darktable, digiKam or Lightroom made is the one they read
    // first: it gets the rating even when ratings go into the files.
    const QStringList sidecars = ratingSidecars(picture);
    const bool inFile = RatingsInFiles && sidecars.isEmpty() && canRateInFile(picture);
    const QString target = inFile ? picture : sidecars.value(0, picture + QStringLiteral(".xmp"));
    QString why;
    QByteArray bytes;
    if (const std::optional<QByteArray> old =
            inFile || !sidecars.isEmpty() ? readWhole(target, &why) : QByteArray())
        bytes = inFile ? pictureWithRating(*old, rating, &why)
                       : sidecarWithRating(*old, rating, &why);
    if (bytes.isEmpty()) {
        showErrorBox(QStringLiteral("The rating of \"%1\" could not be written into \"%2\": %3\n"
                                    "Nothing was changed.")
                         .arg(picture, target, why),
                     m_parent);
        return;
    }
    const FileOpResult written = m_operations.rewrite(target, bytes, QStringLiteral("rating"));
    updateUndoItem();
    if (!written.ok()) {
        showErrorBox(written.message, m_parent);
        return;
    }
    m_ratedPictures.insert(target, picture);
    Q_EMIT ratingChanged(picture, rating);
}

void PictureFileCommands::editCategories() {
    TCategoriesDlg dialog(m_parent);
    dialog.setTable(CategoryRoot, CategoryFolders);
    dialog.ChkDeleteToTrash->setChecked(DeleteToTrash);
    dialog.ChkMoveCompanions->setChecked(MoveCompanions);
    dialog.ChkAskBeforeFiling->setChecked(AskBeforeFiling);
    const int answer = dialog.exec();
    m_parent->activateWindow();
    if (answer != QDialog::Accepted)
        return;
    CategoryRoot = dialog.root();
    CategoryFolders = dialog.folders();
    DeleteToTrash = dialog.ChkDeleteToTrash->isChecked();
    MoveCompanions = dialog.ChkMoveCompanions->isChecked();
    AskBeforeFiling = dialog.ChkAskBeforeFiling->isChecked();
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
    AskBeforeFiling = settings.read(QStringLiteral("Ask Before Filing")).value_or(QString()) != "0";
    RatingsInFiles = settings.read(QStringLiteral("Ratings In Files")) == QStringLiteral("1");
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
    settings.writeOrRemove(QStringLiteral("Ask Before Filing"),
                           AskBeforeFiling ? QString() : QStringLiteral("0"));
    settings.writeOrRemove(QStringLiteral("Ratings In Files"),
                           RatingsInFiles ? QStringLiteral("1") : QString());
}
