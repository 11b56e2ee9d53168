/*
 * Holds the file filter as one string of description and pattern pairs, turns it into Qt's form
 * for each dialog it shows, and remembers the files confirmed last. A cancelled or empty answer
 * leaves the remembered files as they were.
 */
#include "shell/OpenDialog.h"

#include "platform/photoformats.h"

#include <QFileDialog>
#include <QFileInfo>

OpenDialog::OpenDialog(QObject* parent)
    : QObject(parent),
      m_filter(QStringLiteral(
          "All usable files (*.bmp, *.jpg, *.gif, *.dib, *.rle, *.tga, *.pcx,  logo*.sys)"
          "|*.bmp;*.jpg;*.jpeg;*.jif;*.gif;*.dib;*.rle;*.tga;*.pcx;logo*.sys;"
          "|All files (*.*)|*.*")) {
    // Phone and camera photos, after the two filters above.
    const QStringList& photos = photoNamePatterns();
    m_filter += QStringLiteral("|Photos (") + photos.join(u' ') + QStringLiteral(")|") +
                photos.join(u';');
    setObjectName(QStringLiteral("OpenDialog1"));
}

QStringList OpenDialog::nameFilters() const {
    // Qt reads the patterns from the last parenthesised group; the dialog
    // hides that group, so the user sees the description as written.
    const QStringList parts = m_filter.split(u'|');
    QStringList result;
    // Takes two parts at a time; a last description without patterns is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Skipping empty parts drops the one after a trailing semicolon.
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        // To Qt, "*.*" asks for a dot in the name, so it would hide files without an extension.
        if (patterns == QStringList{QStringLiteral("*.*")})
            patterns = {QStringLiteral("*")};
        result << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return result;
}

bool OpenDialog::execute(QWidget* parent) {
    QStringList chosen;
    if (m_prepared) {
        chosen = *m_prepared;
        // A prepared answer serves one call; the next shows the dialog again.
        m_prepared.reset();
    } else {
        QFileDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("OpenDialog1Window"));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setNameFilters(nameFilters());
        QString start = m_initialDir;
        // A folder that was set wins over that of the last chosen file; with neither, Qt picks the
        // start.
        if (start.isEmpty() && !m_fileName.isEmpty())
            start = QFileInfo(m_fileName).absolutePath();
        if (!start.isEmpty())
            dialog.setDirectory(start);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        chosen = dialog.selectedFiles();
    }
    if (chosen.isEmpty())
        return false;
    m_files = chosen;
    m_fileName = chosen.first();
    return true;
}
