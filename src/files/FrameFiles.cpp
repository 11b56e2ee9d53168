// The commands that rename, copy, move and delete the current picture file.
#include "common/errorguard.h"
#include "files/UCategories.h"
#include "files/URename.h"
#include "files/filecommands.h"
#include "files/undostack.h"
#include "platform/fileops.h"
#include "platform/settingsstore.h"
#include "shell/UImgView.h"
#include "slides/UMDISlide.h"
#include "slides/picturecache.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>

namespace {

// The active window's current entry, or nothing when there is no picture.
std::optional<TakenEntry> currentEntry(TFrmSlide* window) {
    if (!window || window->SlideIndex < 0 || window->SlideIndex >= window->SlideList.size())
        return std::nullopt;
    return TakenEntry{window->SlideIndex, window->SlideList[window->SlideIndex]};
}

} // namespace

// Shows the rename dialog for the active window's current picture; a result
// replaces the entry the path came from and the window steps on from there.
void TForm1::renameCurrentFile(int mode, bool makeTargetDir) {
    const QPointer<TFrmSlide> window = activeSlide();
    const std::optional<TakenEntry> taken = currentEntry(window);
    if (!taken)
        return;
    CurrentFile = taken->path;
    RenameDlg->Mode = mode;
    RenameDlg->CreateTargetDir = makeTargetDir;
    RenameDlg->exec();
    RenameDlg->CreateTargetDir = false;
    // The dialog has no parent to hand the keyboard back to, and the next
    // key press belongs to the pictures.
    activateWindow();
    const QString result = RenameDlg->ResultName;
    if (!result.isEmpty() && result != taken->path) {
        undoStack().record(mode == 2, taken->path, result);
        updateUndoItem();
    }
    if (result.isEmpty() || !window)
        return;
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

void TForm1::Rename1Click() {
    guarded([this] { renameCurrentFile(1, false); }, this);
}

void TForm1::SBCopyClick() {
    guarded([this] { renameCurrentFile(2, false); }, this);
}

void TForm1::ShortcutClick() {
    guarded(
        [this] {
            const auto* item = qobject_cast<const QAction*>(sender());
            const std::optional<int> letter =
                item ? categoryLetterOf(item->shortcut()) : std::nullopt;
            if (!letter || !activeSlide())
                return;
            const CategoryTable table(CategoryRoot, CategoryFolders);
            RenameDlg->TargetDir = table.folder(*letter);
            renameCurrentFile(1, true);
        },
        this);
}

void TForm1::Delete1Click() {
    guarded(
        [this] {
            const QPointer<TFrmSlide> window = activeSlide();
            const std::optional<TakenEntry> taken = currentEntry(window);
            if (!taken)
                return;
            CurrentFile = taken->path;
            QMessageBox ask(QMessageBox::Warning, QStringLiteral("Warning"),
                            deleteConfirmationText(CurrentFile), QMessageBox::Yes | QMessageBox::No,
                            this);
            ask.setObjectName(QStringLiteral("DeleteBox"));
            const int answer = ask.exec();
            // Without a window manager nothing hands the keyboard back.
            activateWindow();
            if (answer != QMessageBox::Yes)
                return;
            const FileOpResult deleted = deleteFile(taken->path);
            if (!deleted.ok()) {
                showErrorBox(deleteFailureText(fileAttributes(taken->path)), this);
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
            applyNavigationRule(window->SlideList.size());
            window->ShowCurrentPicture();
        },
        this);
}

UndoStack& TForm1::undoStack() {
    if (!m_undo)
        m_undo = std::make_shared<UndoStack>();
    return *m_undo;
}

void TForm1::updateUndoItem() {
    Undo1->setText(undoStack().undoText());
    Undo1->setEnabled(!undoStack().isEmpty());
}

// A refused step would block every older one for good; the user may let it
// go, but nothing is dropped without asking.
void TForm1::offerToDropRefusedStep(const QString& why) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    why + QStringLiteral("\n\nDrop this step from the undo list, so that older "
                                         "steps can be undone? No file is touched."),
                    QMessageBox::Ok | QMessageBox::Discard, this);
    box.setObjectName(QStringLiteral("UndoRefusedBox"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("&Drop Step"));
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    const bool drop = box.exec() == QMessageBox::Discard;
    activateWindow();
    if (drop) {
        undoStack().dropTop();
        updateUndoItem();
    }
}

void TForm1::Undo1Click() {
    guarded(
        [this] {
            const UndoStack::Outcome outcome = undoStack().undo();
            updateUndoItem();
            if (!outcome.done) {
                offerToDropRefusedStep(outcome.message);
                return;
            }
            const FileStep& step = outcome.step;
            // One cache serves every window.
            if (step.kind == FileStep::Copy)
                PictureCache::shared().forget(step.to);
            else
                PictureCache::shared().rename(step.to, step.from);
            for (TFrmSlide* w : slideWindows()) {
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
        },
        this);
}

void TForm1::Categories1Click() {
    TCategoriesDlg dialog(this);
    dialog.setTable(CategoryRoot, CategoryFolders);
    if (dialog.exec() != QDialog::Accepted)
        return;
    CategoryRoot = dialog.root();
    CategoryFolders = dialog.folders();
}

namespace {
QString categoryKey(int letter) {
    return QStringLiteral("Category %1").arg(QChar(u'A' + letter));
}
} // namespace

void TForm1::readCategories(SettingsStore& settings) {
    CategoryRoot = settings.read(QStringLiteral("Category Root")).value_or(QString());
    for (int i = 0; i < CategoryTable::Count; ++i)
        CategoryFolders[size_t(i)] = settings.read(categoryKey(i)).value_or(QString());
}

void TForm1::writeCategories(SettingsStore& settings) {
    settings.writeOrRemove(QStringLiteral("Category Root"), CategoryRoot);
    for (int i = 0; i < CategoryTable::Count; ++i)
        settings.writeOrRemove(categoryKey(i), CategoryFolders[size_t(i)]);
}
