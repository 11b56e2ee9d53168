/*
 * Gives a test a home folder of its own and opens generated pictures in the real frame. The
 * constructor saves and redirects the environment, show() then makes the windows, and
 * openPictures() comes last, as it works through Form1.
 */
#include "support/sortinghome.h"

#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "support/testsupport.h"

#include <QAction>
#include <QDir>

SortingHome::SortingHome() : m_oldHome(qgetenv("HOME")), m_oldData(qgetenv("XDG_DATA_HOME")) {
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    // A journal of its own: no undo step of an earlier home is offered.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    QDir().mkpath(pics());
}

SortingHome::~SortingHome() {
    qputenv("HOME", m_oldHome);
    qputenv("XDG_DATA_HOME", m_oldData);
}

bool SortingHome::show() {
    createMainWindows();
    // The dialog starts where the pictures are, as after a first rename.
    Form1->RenameDir() = pics();
    Form1->resize(800, 600);
    Form1->show();
    Form1->activateWindow();
    return QTest::qWaitForWindowActive(Form1);
}

TFrmSlide* SortingHome::openPictures(int count) {
    QStringList files;
    // The hue grows by 40 for each picture, so up to 9 pictures stay within 0 to 359. All share
    // one modification time, so that time cannot tell them apart.
    for (int i = 0; i < count; ++i) {
        files << path(QStringLiteral("p%1.png").arg(i));
        writePicture(files.last(), 10 + i, 8, QColor::fromHsv(40 * i, 255, 255));
        QFile f(files.last());
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(pictureTime(), QFileDevice::FileModificationTime);
    }
    // Sorting and the dialog's answer are set before the click that uses them.
    Form1->SortList1->setChecked(true);
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    w->setFocus();
    return w;
}
