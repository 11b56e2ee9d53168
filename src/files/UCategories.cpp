/*
 * Lets the user edit the root folder, the folder for each letter A to Z and three filing options.
 * The caller fills the dialog through setTable and the checkboxes, runs it, and reads root(),
 * folders() and the boxes back only after OK, so Cancel changes nothing. Fields show full paths,
 * while the values handed back are empty wherever the default applies. In between, m_shownRoot
 * remembers which root the letter rows were last matched against, so that an edit of the root can
 * carry them along.
 */
#include "files/UCategories.h"

#include "files/filecommands.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The caller connects the click; the object name tells apart buttons that otherwise look the same.
QToolButton* browseButton(QWidget* parent, const QString& name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("..."));
    b->setToolTip(QStringLiteral("Choose a folder"));
    return b;
}

} // namespace

TCategoriesDlg::TCategoriesDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CategoriesDlg"));
    setWindowTitle(QStringLiteral("Categories"));
    auto* column = new QVBoxLayout(this);

    auto* rootRow = new QHBoxLayout;
    rootRow->addWidget(new QLabel(QStringLiteral("Root :"), this));
    EdtCategoryRoot = new QLineEdit(this);
    EdtCategoryRoot->setObjectName(QStringLiteral("EdtCategoryRoot"));
    rootRow->addWidget(EdtCategoryRoot, 1);
    // Slots 0 to 25 belong to the letters, so the root's button takes 26.
    BtnBrowse[26] = browseButton(this, QStringLiteral("BtnCategoryRoot"));
    rootRow->addWidget(BtnBrowse[26]);
    column->addLayout(rootRow);

    auto* scroll = new QScrollArea(this);
    // Lets the rows widen with the dialog; otherwise they would keep their own preferred size.
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget(scroll);
    auto* grid = new QGridLayout(rows);
    for (int i = 0; i < 26; ++i) {
        const QString letter(QChar(u'A' + i));
        grid->addWidget(new QLabel(QStringLiteral("Ctrl+") + letter, rows), i, 0);
        EdtCategory[size_t(i)] = new QLineEdit(rows);
        EdtCategory[size_t(i)]->setObjectName(QStringLiteral("EdtCategory") + letter);
        grid->addWidget(EdtCategory[size_t(i)], i, 1);
        BtnBrowse[size_t(i)] = browseButton(rows, QStringLiteral("BtnCategory") + letter);
        grid->addWidget(BtnBrowse[size_t(i)], i, 2);
        // The index is captured by value, since the loop's variable is gone by the time of a
        // click.
        connect(BtnBrowse[size_t(i)], &QToolButton::clicked, this,
                [this, i] { browse(EdtCategory[size_t(i)]); });
    }
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);

    ChkDeleteToTrash = new QCheckBox(QStringLiteral("&Delete moves to the trash"), this);
    ChkDeleteToTrash->setObjectName(QStringLiteral("ChkDeleteToTrash"));
    column->addWidget(ChkDeleteToTrash);
    ChkMoveCompanions = new QCheckBox(QStringLiteral("&Move companion files"), this);
    ChkMoveCompanions->setObjectName(QStringLiteral("ChkMoveCompanions"));
    ChkMoveCompanions->setToolTip(
        QStringLiteral("Sidecars (.xmp, .pp3, .dop) and a RAW/JPEG twin go where the picture goes"));
    ChkMoveCompanions->setChecked(true);
    column->addWidget(ChkMoveCompanions);
    ChkAskBeforeFiling = new QCheckBox(QStringLiteral("&Ask before filing into a category"), this);
    ChkAskBeforeFiling->setObjectName(QStringLiteral("ChkAskBeforeFiling"));
    ChkAskBeforeFiling->setToolTip(
        QStringLiteral("Off: Ctrl+letter moves the picture at once, under its own name or the "
                       "next free one"));
    ChkAskBeforeFiling->setChecked(true);
    column->addWidget(ChkAskBeforeFiling);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BtnBrowse[26], &QToolButton::clicked, this, [this] { browse(EdtCategoryRoot); });
    // textChanged also fires for a folder set by browse(), so the letter rows follow a picked root
    // as well as a typed one.
    connect(EdtCategoryRoot, &QLineEdit::textChanged, this, &TCategoriesDlg::rootEdited);
    resize(520, 600);
}

void TCategoriesDlg::setTable(const QString& root, const Folders& folders) {
    const CategoryTable table(root, folders);
    m_shownRoot = table.root();
    {
        // Without the block rootEdited would run against rows not filled yet; the loop below sets
        // all of them anyway.
        const QSignalBlocker block(EdtCategoryRoot);
        EdtCategoryRoot->setText(m_shownRoot);
    }
    for (int i = 0; i < 26; ++i)
        EdtCategory[size_t(i)]->setText(table.folder(i));
}

// Letters that still follow the root move with it; chosen ones stay.
void TCategoriesDlg::rootEdited() {
    // Built without chosen folders, so rootFolder(i) is what a row shows while it follows the
    // root. Going from "/a" to "/ab", a row equal to its folder under "/a" gets the one under
    // "/ab".
    const CategoryTable before(m_shownRoot);
    const CategoryTable after(EdtCategoryRoot->text());
    for (int i = 0; i < 26; ++i)
        if (EdtCategory[size_t(i)]->text() == before.rootFolder(i))
            EdtCategory[size_t(i)]->setText(after.rootFolder(i));
    // Must come after the loop, which needs the previous root to recognise the rows that follow
    // it.
    m_shownRoot = after.root();
}

// A root that resolves to the default comes back empty, whether typed out or left blank.
QString TCategoriesDlg::root() const {
    const QString typed = EdtCategoryRoot->text().trimmed();
    return CategoryTable(typed).root() == CategoryTable().root() ? QString() : typed;
}

TCategoriesDlg::Folders TCategoriesDlg::folders() const {
    const CategoryTable table(root());
    Folders result;
    for (int i = 0; i < 26; ++i) {
        const QString typed = EdtCategory[size_t(i)]->text().trimmed();
        // Only a folder differing from the root's own is kept: if row 2 (C) shows its default,
        // entry 2 stays empty. A cleared row also gives an empty entry, which means the letter's
        // own folder.
        if (typed != table.rootFolder(i))
            result[size_t(i)] = typed;
    }
    return result;
}

void TCategoriesDlg::browse(QLineEdit* edit) {
    const QString chosen =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Choose a folder"), edit->text());
    // A cancelled folder dialog returns an empty string, and the field then keeps its text.
    if (!chosen.isEmpty())
        edit->setText(QDir::toNativeSeparators(chosen));
}
