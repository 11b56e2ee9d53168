#pragma once

#include <QObject>
#include <QStringList>
#include <optional>

class QWidget;

// The frame's open-file dialog. It keeps its filter, initial folder and the
// files chosen last, like a dialog component does. Tests pre-load an answer
// instead of a user picking files.
class OpenDialog : public QObject {
    Q_OBJECT
public:
    explicit OpenDialog(QObject* parent = nullptr);

    // The filter in "description|patterns|description|patterns" form.
    QString filter() const { return m_filter; }
    // The same filter as a Qt name-filter list.
    QStringList nameFilters() const;

    QString initialDir() const { return m_initialDir; }
    void setInitialDir(const QString& dir) { m_initialDir = dir; }

    // The first chosen file as a full path; empty until a file was chosen.
    QString fileName() const { return m_fileName; }
    QStringList files() const { return m_files; }

    // Runs the dialog; true when the user confirmed a choice.
    bool execute(QWidget* parent);

    // The next execute() answers with these files (an empty list cancels)
    // without showing anything.
    void prepareAnswer(const QStringList& files) { m_prepared = files; }

private:
    QString m_filter;
    QString m_initialDir;
    QString m_fileName;
    QStringList m_files;
    std::optional<QStringList> m_prepared;
};
