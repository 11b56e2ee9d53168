#pragma once

#include "files/journal.h"

#include <QAbstractTableModel>
#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableView;

// The journal as a table, newest first, read a page at a time as the view
// scrolls, so that a long history opens as fast as a short one.
class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HistoryModel(Journal& journal, QObject* parent = nullptr);
    enum Column { Time, Kind, From, To, State, ColumnCount };

    void setFilter(const QString& filter);
    // Rereads the journal, after an operation.
    void reload();
    std::optional<JournalRecord> recordAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // About two screens of rows.
    static constexpr int PageSize = 128;

private:
    Journal& m_journal;
    QString m_filter;
    QList<JournalRecord> m_rows;
    bool m_more = false;
};

// "History": where each picture went, with the steps that can be undone.
class THistoryDlg : public QDialog {
    Q_OBJECT
public:
    THistoryDlg(Journal& journal, QWidget* parent = nullptr);

    QLineEdit* EdtFilter = nullptr;
    QTableView* HistoryView = nullptr;
    QPushButton* BtnShowInFolder = nullptr;
    QPushButton* BtnOpen = nullptr;
    QPushButton* BtnUndoStep = nullptr;
    HistoryModel* model() const { return m_model; }
    std::optional<JournalRecord> selectedRecord() const;
    void reload();

Q_SIGNALS:
    void openRequested(const QString& path);
    void undoRequested(qint64 id);

private:
    // The file as it is now: where the step put it, or where it stayed.
    QString currentPathOf(const JournalRecord& r) const;
    void updateButtons();

    HistoryModel* m_model = nullptr;
};
