/*
 * Runs the rename and copy dialog, from filling in the name to carrying out the transfer. The
 * caller sets the session, Mode and any target folder first, because showing the dialog runs
 * FormActivate, which reads them. The name box holds the full path, and a folder change in the
 * list rewrites its folder part. OK resolves that text and hands the transfer to the session's
 * operations, leaving the outcome in ResultName and KeepOpen. Each way of closing then passes
 * through done(), where FormClose refuses if KeepOpen is set.
 */
#include "files/URename.h"

#include "common/errorguard.h"
#include "common/errors.h"
#include "common/pathparts.h"
#include "files/companions.h"
#include "files/dirlistbox.h"
#include "files/fileoperations.h"
#include "platform/fileops.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStorageInfo>

TRenameDlg* RenameDlg = nullptr;

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    return b;
}

// A root already ends in a separator, so "/" and "a.jpg" give "/a.jpg", not "//a.jpg".
QString joinFolder(const QString& folder, const QString& name) {
    const QString native = QDir::toNativeSeparators(folder);
    if (native.endsWith(pathSeparator()))
        return native + name;
    return native + pathSeparator() + name;
}

} // namespace

TRenameDlg::TRenameDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RenameDlg"));
    setWindowTitle(QStringLiteral("Rename File"));
    buildLayout();
}

void TRenameDlg::buildLayout() {
    setFixedSize(307, 529);

    // Made first so that it lies beneath the controls it frames.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Bevel1->setGeometry(8, 30, 289, 461);

    btnNew = button(this, "btnNew", QStringLiteral("New"), {24, 0, 73, 17});
    BOkTop = button(this, "BOkTop", QStringLiteral("OK"), {123, 1, 75, 25});
    BCancelTop = button(this, "BCancelTop", QStringLiteral("Cancel"), {203, 1, 75, 25});

    Label1 = new QLabel(QStringLiteral("Enter new name :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(23, 20);
    Label1->adjustSize();
    Label1->move(23, 20);

    EdtNewName = new QLineEdit(this);
    EdtNewName->setObjectName(QStringLiteral("EdtNewName"));
    EdtNewName->setGeometry(20, 36, 261, 21);
    // Lets the dialog see F2 while the name box has the focus.
    EdtNewName->installEventFilter(this);

    DLBRename = new DirectoryListBox(this);
    DLBRename->setObjectName(QStringLiteral("DLBRename"));
    DLBRename->setGeometry(20, 60, 261, 401);

    DCBRename = new QComboBox(this);
    DCBRename->setObjectName(QStringLiteral("DCBRename"));
    DCBRename->setGeometry(25, 465, 256, DCBRename->sizeHint().height());

    OKBtn = button(this, "OKBtn", QStringLiteral("OK"), {83, 496, 75, 25});
    CancelBtn = button(this, "CancelBtn", QStringLiteral("Cancel"), {163, 496, 75, 25});
    OKBtn->setDefault(true);

    // Tab order follows the layout, top to bottom.
    setTabOrder(btnNew, BOkTop);
    setTabOrder(BOkTop, BCancelTop);
    setTabOrder(BCancelTop, EdtNewName);
    setTabOrder(EdtNewName, DLBRename);
    setTabOrder(DLBRename, DCBRename);
    setTabOrder(DCBRename, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    // done() is called even when the operation failed; KeepOpen, set by OKBtnClick, is what stops
    // the close.
    for (QPushButton* ok : {BOkTop, OKBtn})
        connect(ok, &QPushButton::clicked, this, [this] {
            OKBtnClick();
            done(Accepted);
        });
    for (QPushButton* cancel : {BCancelTop, CancelBtn})
        connect(cancel, &QPushButton::clicked, this, &TRenameDlg::reject);
    connect(btnNew, &QPushButton::clicked, this, &TRenameDlg::btnNewClick);
    connect(DLBRename, &DirectoryListBox::directoryChanged, this, &TRenameDlg::DLBRenameClick);
    // activated comes only from a choice by the user, so selecting an entry in code doesn't change
    // the folder.
    connect(DCBRename, &QComboBox::activated, this, &TRenameDlg::DCBRenameChange);
}

FreeNameSuggestion TRenameDlg::SuggestFreeName(const QString& path) const {
    // The picture's companions take the same number.
    QStringList tails;
    // For "IMG_1.CR2" with a sidecar "IMG_1.CR2.xmp" the tail is ".CR2.xmp", the part after the
    // base name "IMG_1".
    if (m_session && m_session->operations && !OldName.isEmpty())
        for (const GroupMember& c : m_session->operations->companionsOf(OldName))
            tails << companionTail(extractFileName(OldName), extractFileName(c.from));
    return ::SuggestFreeName(path, nativePathStyle(), listFolderEntries, tails);
}

// show() and exec() both arrive here, so the drives are listed afresh and the name is filled in
// again for each showing.
void TRenameDlg::setVisible(bool visible) {
    if (!visible) {
        QDialog::setVisible(false);
        return;
    }
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    fillDrives();
    // Listed on first show, not at start-up: the folder may be slow to read.
    if (DLBRename->directory().isEmpty())
        DLBRename->setDirectory(QDir::currentPath());
    QDialog::setVisible(true);
    // After showing: the dialog's own focus handling on show would select the
    // whole name when the base name is empty.
    FormActivate();
}

// Prepares one showing: takes the current file from the session, opens the wanted folder and
// selects the base name for typing over. A Mode other than 1 or 2 leaves the title as it was.
void TRenameDlg::FormActivate() {
    if (Mode == 2)
        setWindowTitle(QStringLiteral("Copy file"));
    else if (Mode == 1)
        setWindowTitle(QStringLiteral("Rename file"));
    KeepOpen = false;
    OldName = m_session ? m_session->CurrentFile : QString();
    // The name has to be in the box before the folder changes below, since DLBRenameClick keeps
    // the name it finds there and replaces just the folder.
    EdtNewName->setText(joinFolder(DLBRename->directory(), extractFileName(OldName)));

    // A target folder set by the caller or left by the last OK goes before the session's
    // remembered one.
    const QString wanted = !TargetDir.isEmpty() ? TargetDir
                           : m_session     ? m_session->RenameDir
                                           : QString();
    // A folder still waiting from an earlier showing must not be made by this one.
    m_pendingFolder.clear();
    if (!DLBRename->setDirectory(wanted)) {
        // Only a missing TargetDir becomes pending. If something exists at that path but the list
        // can't open it, the other branch applies.
        if (CreateTargetDir && wanted == TargetDir && !wanted.isEmpty() &&
            !QFileInfo::exists(wanted)) {
            // The list shows the nearest folder that exists; the name
            // already points into the one still to be made.
            QString existing = extractFileDir(QDir::cleanPath(wanted));
            // With only "/pics" present, "/pics/2024/may" tries "/pics/2024" and then settles on
            // "/pics".
            while (!existing.isEmpty() && !DLBRename->setDirectory(existing)) {
                const QString up = extractFileDir(existing);
                // A root is its own parent; emptying the path there ends the loop.
                existing = up == existing ? QString() : up;
            }
            m_pendingFolder = QDir::cleanPath(wanted);
            // Comes after the walk, because the list's change of folder may have put the existing
            // parent into the box.
            EdtNewName->setText(joinFolder(m_pendingFolder, extractFileName(OldName)));
        } else {
            DLBRename->setDirectory(extractFileDir(EdtNewName->text()));
        }
    }
    syncDriveBox();

    // The file's base name: the last extension counts, even when the same
    // text also names a folder earlier in the path.
    const QString text = EdtNewName->text();
    const qsizetype start = extractFilePath(text).size();
    const qsizetype length = extractFileName(text).size() - extractFileExt(text).size();
    EdtNewName->setFocus();
    EdtNewName->setSelection(int(start), int(length));
}

// With the list in "/pics", "trip/a.jpg" becomes "/pics/trip/a.jpg". A path such as "/pics/" isn't
// cleaned: it would turn into "/pics" and pass for a file called "pics".
QString TRenameDlg::typedPath() const {
    const QString text = EdtNewName->text();
    if (text.isEmpty())
        return text;
    const QString path =
        QDir::isRelativePath(text) ? joinFolder(DLBRename->directory(), text) : text;
    // Clean, as the file operations keep it and the lists should show it;
    // a path without a name is left for the check that asks for one.
    return extractFileName(path).isEmpty() ? path : QDir::cleanPath(path);
}

// True means the transfer may go on, also when there was nothing to make. Only a failed mkpath
// gives false. A copy, or a name moved to another folder by the user, leaves the pending folder
// unmade.
bool TRenameDlg::makePendingFolder(const QString& path) {
    if (m_pendingFolder.isEmpty() || Mode != 1 ||
        QDir::cleanPath(extractFileDir(path)) != m_pendingFolder ||
        QFileInfo(m_pendingFolder).isDir())
        return true;
    if (QDir().mkpath(m_pendingFolder))
        return true;
    showErrorBox(QStringLiteral("Could not make the folder \"%1\".").arg(m_pendingFolder), this);
    return false;
}

// Sets ResultName for the caller and KeepOpen for the done() that follows. Each failure puts
// ResultName back to OldName, which reads as nothing changed.
void TRenameDlg::OKBtnClick() {
    ResultName = typedPath();
    // An exact comparison, so a change of case alone still counts as a rename.
    if (ResultName == OldName)
        return;
    if (extractFileName(ResultName).isEmpty()) {
        // Without a name the file would land as the folder itself.
        ResultName = OldName;
        KeepOpen = true;
        EdtNewName->setFocus();
        showErrorBox(QStringLiteral("Enter a name for the file."), this);
        return;
    }
    TargetDir = extractFileDir(ResultName);
    if (Mode != 1 && Mode != 2)
        return;
    // Has to precede the transfer, which needs the folder to move into.
    if (!makePendingFolder(ResultName)) {
        ResultName = OldName;
        KeepOpen = true;
        return;
    }

    // With no operations to call, the dialog closes as if the name had been left alone.
    if (!m_session || !m_session->operations) {
        ResultName = OldName;
        return;
    }
    const FileOpResult outcome = m_session->operations->transfer(Mode == 2, OldName, ResultName);
    if (outcome.ok()) {
        KeepOpen = false;
        return;
    }
    if (Mode == 1) {
        // Needs the path just tried, so it runs before ResultName is reset. A failed copy keeps
        // the typed text instead.
        const FreeNameSuggestion free = SuggestFreeName(ResultName);
        EdtNewName->setText(free.path);
        EdtNewName->setFocus();
        EdtNewName->setSelection(free.selStart, free.selLength);
    }
    ResultName = OldName;
    KeepOpen = true;
    // A taken name explains itself by the suggestion (or the typed name
    // staying); any other cause the user has to be told, or they would
    // retry the same failing move for ever.
    if (outcome.status == FileOpResult::Failed)
        showErrorBox(outcome.message, this);
}

void TRenameDlg::CancelBtnClick() {
    ResultName.clear();
}

bool TRenameDlg::FormClose() {
    const bool allow = !KeepOpen;
    // Cancelling has emptied ResultName, so it leaves the remembered folder as it was.
    if (!ResultName.isEmpty() && m_session)
        m_session->RenameDir = extractFileDir(ResultName);
    // The refusal holds for one close only; Cancel after a failed OK therefore gets through.
    KeepOpen = false;
    return allow;
}

void TRenameDlg::done(int result) {
    if (!FormClose())
        return;
    QDialog::done(result);
}

// Esc, both Cancel buttons and the close box all end here.
void TRenameDlg::reject() {
    // Must run before done(), since FormClose reads ResultName.
    CancelBtnClick();
    done(Rejected);
}

bool TRenameDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EdtNewName && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The key is only looked at: the event still goes on to the name box.
        EdtNewNameKeyDown(key->key(), key->modifiers());
    }
    return QDialog::eventFilter(watched, event);
}

void TRenameDlg::EdtNewNameKeyDown(int key, Qt::KeyboardModifiers) {
    // Brings back the whole original path, folder included.
    if (key == Qt::Key_F2)
        EdtNewName->setText(OldName);
}

void TRenameDlg::DLBRenameClick() {
    joinListFolder();
    syncDriveBox();
}

// Keeps a name already typed while the user browses: "/a/x.jpg" becomes "/b/x.jpg" when the list
// moves to "/b".
void TRenameDlg::joinListFolder() {
    EdtNewName->setText(joinFolder(DLBRename->directory(), extractFileName(EdtNewName->text())));
}

void TRenameDlg::btnNewClick() {
    guarded(
        [this] {
            // Taken from the name box, not the list, so a folder typed by hand is the one made.
            const QString folder = extractFileDir(EdtNewName->text());
            const FileOpResult made = makeFolder(folder);
            if (!made.ok())
                throw InputOutputError(made.message);
        },
        this);
}

void TRenameDlg::fillDrives() {
    const QSignalBlocker block(DCBRename);
    DCBRename->clear();
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        const QString name = volume.displayName();
        // A volume whose display name is just its root path is shown once, without the brackets.
        const QString label =
            name == root ? QDir::toNativeSeparators(root)
                         : QStringLiteral("%1  [%2]").arg(QDir::toNativeSeparators(root), name);
        // The root travels as item data, because the label may carry the volume's name and can't
        // serve as a path.
        DCBRename->addItem(label, root);
    }
    syncDriveBox();
}

void TRenameDlg::syncDriveBox() {
    const QSignalBlocker block(DCBRename);
    const QString root = QStorageInfo(DLBRename->directory()).rootPath();
    const int index = DCBRename->findData(root);
    // A volume that isn't in the box leaves the present entry selected.
    if (index >= 0)
        DCBRename->setCurrentIndex(index);
}

// If the chosen drive can't be opened, the box returns to the volume the list is still showing.
void TRenameDlg::DCBRenameChange() {
    if (!DLBRename->setDirectory(DCBRename->currentData().toString()))
        syncDriveBox();
}
