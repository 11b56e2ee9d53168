/*
 * Presents the journal of file operations as a filterable table and offers actions on the selected
 * step. The model holds the rows read so far and asks the journal for the next page when the view
 * nears the end. The dialog turns the selected row into a record, from which it enables its
 * buttons and works out the file's present path. Opening a file and undoing a step are only
 * announced by signal, so a connected receiver has to do them and call reload() afterwards to show
 * the result. The journal is held by reference and must outlive both objects.
 */
#include "files/UHistory.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

HistoryModel::HistoryModel(Journal& journal, QObject* parent)
    : QAbstractTableModel(parent), m_journal(journal) {
    m_rows = m_journal.page({}, 0, PageSize);
    // A full page is taken to mean that more may follow. With exactly 128 records this is true
    // once too often: the next fetch returns nothing and clears the flag.
    m_more = m_rows.size() == PageSize;
}

void HistoryModel::setFilter(const QString& filter) {
    m_filter = filter;
    reload();
}

// Starts again from the first page, so rows fetched by scrolling are dropped and the view loses
// its selection.
void HistoryModel::reload() {
    beginResetModel();
    m_rows = m_journal.page(m_filter, 0, PageSize);
    m_more = m_rows.size() == PageSize;
    endResetModel();
}

std::optional<JournalRecord> HistoryModel::recordAt(int row) const {
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows[row];
}

bool HistoryModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_more;
}

// Continues from the id of the last row held, not from a row count, so steps journaled since the
// first page was read don't shift the next one.
void HistoryModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || !m_more || m_rows.isEmpty())
        return;
    const QList<JournalRecord> next = m_journal.page(m_filter, m_rows.last().id, PageSize);
    // Set before the early return: an empty page must also end the fetching, or canFetchMore would
    // go on promising rows.
    m_more = next.size() == PageSize;
    if (next.isEmpty())
        return;
    // The range is inclusive and has to be announced before the rows are added: 128 held and 128
    // new give 128 to 255.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + next.size() - 1));
    m_rows.append(next);
    endInsertRows();
}

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The tooltip repeats the cell's text, which helps where a narrow column cuts off a path.
QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const std::optional<JournalRecord> r = recordAt(index.row());
    if (!r)
        return {};
    switch (index.column()) {
    case Time:
        return r->time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Kind:
        return r->kind;
    case From:
        return r->from;
    case To:
        return r->to;
    case State:
        // The note appears only in the tooltip, on a line below the state.
        return r->note.isEmpty() || role == Qt::DisplayRole ? r->state : r->state + u'\n' + r->note;
    }
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Must keep the order of the Column enum, whose values index it.
    static const char* const names[] = {"Time", "Kind", "From", "To", "State"};
    return section >= 0 && section < ColumnCount ? QLatin1String(names[section]) : QVariant();
}

THistoryDlg::THistoryDlg(Journal& journal, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HistoryDlg"));
    setWindowTitle(QStringLiteral("History"));
    resize(900, 500);
    auto* column = new QVBoxLayout(this);
    EdtFilter = new QLineEdit(this);
    EdtFilter->setObjectName(QStringLiteral("EdtFilter"));
    EdtFilter->setPlaceholderText(QStringLiteral("Filter by name, folder, kind or state"));
    EdtFilter->setClearButtonEnabled(true);
    column->addWidget(EdtFilter);

    m_model = new HistoryModel(journal, this);
    HistoryView = new QTableView(this);
    HistoryView->setObjectName(QStringLiteral("HistoryView"));
    HistoryView->setModel(m_model);
    HistoryView->setSelectionBehavior(QAbstractItemView::SelectRows);
    HistoryView->setSelectionMode(QAbstractItemView::SingleSelection);
    HistoryView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    HistoryView->setWordWrap(false);
    // Fixed row heights: the view never asks every row for its size.
    HistoryView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    HistoryView->verticalHeader()->hide();
    HistoryView->horizontalHeader()->setStretchLastSection(true);
    // Widths can be set only once the model is in place; before that the header has no sections to
    // size.
    HistoryView->setColumnWidth(HistoryModel::Time, 150);
    HistoryView->setColumnWidth(HistoryModel::Kind, 70);
    HistoryView->setColumnWidth(HistoryModel::From, 280);
    HistoryView->setColumnWidth(HistoryModel::To, 280);
    column->addWidget(HistoryView, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    BtnShowInFolder =
        buttons->addButton(QStringLiteral("Show in &Folder"), QDialogButtonBox::ActionRole);
    BtnShowInFolder->setObjectName(QStringLiteral("BtnShowInFolder"));
    BtnOpen = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::ActionRole);
    BtnOpen->setObjectName(QStringLiteral("BtnOpen"));
    BtnUndoStep = buttons->addButton(QStringLiteral("&Undo"), QDialogButtonBox::ActionRole);
    BtnUndoStep->setObjectName(QStringLiteral("BtnUndoStep"));
    column->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(EdtFilter, &QLineEdit::textChanged, m_model, &HistoryModel::setFilter);
    // A reset clears the selection without selectionChanged, so the buttons need this second
    // trigger. Connected after setModel, it runs when the selection is already gone.
    connect(m_model, &QAbstractItemModel::modelReset, this, &THistoryDlg::updateButtons);
    connect(HistoryView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &THistoryDlg::updateButtons);
    connect(BtnShowInFolder, &QPushButton::clicked, this, [this] {
        if (const auto r = selectedRecord())
            QDesktopServices::openUrl(
                QUrl::fromLocalFile(QFileInfo(currentPathOf(*r)).absolutePath()));
    });
    connect(BtnOpen, &QPushButton::clicked, this, [this] {
        if (const auto r = selectedRecord())
            Q_EMIT openRequested(currentPathOf(*r));
    });
    connect(BtnUndoStep, &QPushButton::clicked, this, [this] {
        if (const auto r = selectedRecord())
            Q_EMIT undoRequested(r->id);
    });
    updateButtons();
}

// Returns a copy, so a button's handler can go on using the record even if its signal leads to a
// reload.
std::optional<JournalRecord> THistoryDlg::selectedRecord() const {
    const QModelIndexList rows = HistoryView->selectionModel()->selectedRows();
    return rows.isEmpty() ? std::nullopt : m_model->recordAt(rows.first().row());
}

void THistoryDlg::reload() {
    m_model->reload();
}

// A step that isn't done, one without a destination and an undo all give the from path.
QString THistoryDlg::currentPathOf(const JournalRecord& r) const {
    const bool moved =
        r.state == QLatin1String("done") && !r.to.isEmpty() && r.kind != QLatin1String("undo");
    return moved ? r.to : r.from;
}

// Showing the folder needs just a record, while opening needs the file to exist. That is checked
// when the selection changes or the model resets, not continuously.
void THistoryDlg::updateButtons() {
    const std::optional<JournalRecord> r = selectedRecord();
    BtnShowInFolder->setEnabled(r.has_value());
    BtnOpen->setEnabled(r && QFileInfo(currentPathOf(*r)).isFile());
    BtnUndoStep->setEnabled(r && r->state == QLatin1String("done") &&
                            r->kind != QLatin1String("undo") && r->kind != QLatin1String("delete"));
}
