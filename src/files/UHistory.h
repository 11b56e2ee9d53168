#pragma once

#include "files/journal.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QHash>

class QLineEdit;
class QPushButton;
class QTableView;

// The journal as a table, newest first, read a page at a time so that a
// long history opens as fast as a short one.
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

private:
    static constexpr int PageSize = 256;
    Journal& m_journal;
    QString m_filter;
    int m_count = 0;
    mutable QHash<int, QList<JournalRecord>> m_pages;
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
