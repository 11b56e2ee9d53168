// Ratings through the keys and the menu, read back by the exiv2 tool from
// the sidecar or the picture; undo; a write killed midway.
#include "files/PictureFileCommands.h"
#include "files/URename.h"
#include "files/fileoperations.h"
#include "files/journal.h"
#include "platform/decoder.h"
#include "platform/fileops.h"
#include "platform/photometa.h"
#include "preview/PreviewImage.h"
#include "preview/UPreview.h"
#include "shell/OpenDialog.h"
#include "shell/UImgView.h"
#include "shell/app.h"
#include "slides/UMDISlide.h"
#include "support/sortinghome.h"
#include "support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <csignal>

namespace {

// What the exiv2 tool reads as xmp:Rating of a sidecar or a picture; empty
// when it finds none.
QString toolRating(const QString& path) {
    QProcess tool;
    // The key filter and the value-only output leave nothing but the number, such as "5" and a
    // line end, so callers compare it directly with a string.
    tool.start(QStringLiteral("exiv2"), {QStringLiteral("-q"), QStringLiteral("-g"),
                                         QStringLiteral("Xmp.xmp.Rating"), QStringLiteral("-Pv"),
                                         path});
    // The marker text can never equal a rating, so a hung tool fails the comparison and shows the
    // cause, instead of passing for a file without a rating.
    if (!tool.waitForFinished(30000))
        return QStringLiteral("<exiv2 did not finish>");
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// Every property the exiv2 tool lists in a file's XMP, one "key value" a line.
QString toolXmp(const QString& path) {
    QProcess tool;
    tool.start(QStringLiteral("exiv2"), {QStringLiteral("-q"), QStringLiteral("-Pkv"),
                                         QStringLiteral("-px"), path});
    // A timeout gives an empty listing. The caller looks for a known property in it first, so this
    // can't pass as two equal listings.
    if (!tool.waitForFinished(30000))
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Starts with a rating of 1, so an update has to replace a value rather than add one. The label,
// the darktable property and the two subjects stand for data that must survive it.
const QByteArray foreignSidecar =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"XMP Core 4.4.0-Exiv2\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "    xmlns:darktable=\"http://darktable.sf.net/\"\n"
    "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
    "   xmp:Rating=\"1\" xmp:Label=\"Red\" darktable:xmp_version=\"5\">\n"
    "   <dc:subject><rdf:Bag><rdf:li>harbour</rdf:li><rdf:li>boats</rdf:li></rdf:Bag></dc:subject>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n";

// Hidden files a write leaves beside the picture; none may stay.
QStringList temporaries(const QString& folder) {
    // Names with a leading dot are hidden on Unix. Without QDir::Hidden the list would be empty
    // whatever was left behind, and the checks would prove nothing.
    return QDir(folder).entryList({QStringLiteral(".korvane-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// Runs each case against a real main window in a fresh home folder. Keys or menu actions cause the
// write, and the result is then read from disk, mostly with the external tool, so a mistake shared
// by the program's own reader and writer still shows. A function ending in _data supplies the rows
// for the test of the same name.
class TestRatings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void keysRateIntoSidecar_data();
    void keysRateIntoSidecar();
    void keysFromEveryControl_data();
    void keysFromEveryControl();
    void keysFromFullScreenPreview();
    void menuItems();
    void existingSidecarKeepsForeignProperties_data();
    void existingSidecarKeepsForeignProperties();
    void inFile_data();
    void inFile();
    void settingSaved();
    void undoRemovesMadeSidecar();
    void undoRestoresExactBytes();
    void sidecarMovesWithPicture();
    void killedMidWrite_data();
    void killedMidWrite();
    void sidecarWrittenMeanwhileIsKept();

private:
    // Writes the pictures into "pics" and opens them as one slide show.
    TFrmSlide* open(const QStringList& names);
    // The target widget is a parameter because the same shortcut has to work from the picture
    // window, the frame, the edit boxes and the preview.
    void press(QWidget* at, int key) {
        QTest::keyClick(at, Qt::Key(key), Qt::AltModifier);
    }
    // Undo goes to the active slide window, whichever widget took the rating key before.
    void undo() {
        QTest::keyClick(Form1->activeSlide(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    }
    QString path(const QString& name) const { return m_home->path(name); }

    // Made in init() and deleted in cleanup(), so no test sees files from another.
    SortingHome* m_home = nullptr;
};

// Returns the active slide window with the focus set on it, ready for press(). The tests that open
// two pictures expect the first name to be the current one.
TFrmSlide* TestRatings::open(const QStringList& names) {
    QStringList files;
    for (const QString& name : names) {
        files << path(name);
        // Some texture, so that a lossy format would show any change.
        QImage image(48, 32, QImage::Format_RGB32);
        // x * 5 reaches 235 and y * 7 reaches 217, so both fit a colour channel. The product can
        // reach 47 * 31 = 1457 and needs the remainder, here 177.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) % 256));
        // QVERIFY returns without a value and can't be used in a function that returns a pointer,
        // so a failed save ends the program.
        if (!image.save(files.last()))
            qFatal("cannot write %s", qPrintable(files.last()));
    }
    Form1->SortList1->setChecked(true);
    // The dialog's answer has to be in place before the click that opens it.
    Form1->OpenDialog1->prepareAnswer(files);
    Form1->SBOpenSlideClick();
    TFrmSlide* w = Form1->activeSlide();
    w->setFocus();
    return w;
}

void TestRatings::init() {
    m_home = new SortingHome;
    // Must come before show(), as the window takes its settings at start. A leftover "Ratings In
    // Files" would send the ratings of the next test into the pictures.
    QFile::remove(settingsFilePath());
    QVERIFY(m_home->show());
}

void TestRatings::cleanup() {
    // The windows go first, while the home folder they work in still exists.
    destroyMainWindows();
    delete m_home;
}

void TestRatings::keysRateIntoSidecar_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("rating");
    QTest::newRow("Alt+1") << int(Qt::Key_1) << 1;
    QTest::newRow("Alt+2") << int(Qt::Key_2) << 2;
    QTest::newRow("Alt+3") << int(Qt::Key_3) << 3;
    QTest::newRow("Alt+4") << int(Qt::Key_4) << 4;
    QTest::newRow("Alt+5") << int(Qt::Key_5) << 5;
    // Clearing stores a rating of 0; it does not remove the sidecar or the property. The test
    // expects the file to exist and to read "0".
    QTest::newRow("Alt+0 clears") << int(Qt::Key_0) << 0;
    QTest::newRow("Alt+X rejects") << int(Qt::Key_X) << -1;
}

void TestRatings::keysRateIntoSidecar() {
    QFETCH(int, key);
    QFETCH(int, rating);
    TFrmSlide* w = open({"a.jpg", "b.jpg"});
    // Taken before the key is pressed, to show afterwards that not one byte of the picture
    // changed.
    const QByteArray picture = readFile(path("a.jpg"));
    QSignalSpy changed(&Form1->fileCommands(), &PictureFileCommands::ratingChanged);
    press(w, key);
    const QString sidecar = path("a.jpg.xmp");
    QVERIFY(QFileInfo::exists(sidecar));
    QCOMPARE(toolRating(sidecar), QString::number(rating));
    // The program's own reader is given the picture's path and has to find the sidecar itself; the
    // tool above was pointed straight at it.
    QCOMPARE(readRating(path("a.jpg")), rating);
    // The picture itself is never touched, and the next one has no rating.
    QCOMPARE(readFile(path("a.jpg")), picture);
    QVERIFY(!QFileInfo::exists(path("b.jpg.xmp")));
    QCOMPARE(changed.size(), 1);
    // The signal names the picture, although the file written was the sidecar. The undo text below
    // names the sidecar.
    QCOMPARE(changed[0][0].toString(), path("a.jpg"));
    QCOMPARE(changed[0][1].toInt(), rating);
    QVERIFY(temporaries(m_home->pics()).isEmpty());
    QCOMPARE(Form1->Undo1->text(), QStringLiteral("&Undo rating of a.jpg.xmp"));
}

void TestRatings::keysFromEveryControl_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("picture window") << "picture";
    QTest::newRow("frame") << "frame";
    QTest::newRow("size box") << "size";
    QTest::newRow("delay box") << "delay";
}

void TestRatings::keysFromEveryControl() {
    QFETCH(QString, control);
    TFrmSlide* w = open({"a.png"});
    QWidget* at = w;
    QLineEdit* edit = nullptr;
    // The default target is the slide window. The frame replaces it here, and the two boxes
    // replace it further down with their line edits.
    if (control == QLatin1String("frame"))
        at = Form1;
    if (control == QLatin1String("size"))
        edit = Form1->CBSize->lineEdit();
    if (control == QLatin1String("delay"))
        edit = Form1->CBtime->lineEdit();
    QString before;
    if (edit) {
        QVERIFY(edit);
        edit->setFocus();
        // Focus may arrive only after events are processed, so this waits for it instead of
        // checking once.
        QTRY_VERIFY(edit->hasFocus());
        before = edit->text();
        at = edit;
    }
    // Digits and a letter are tried, since an edit box could take either as text. The last key
    // differs from the earlier two, so a final 2 shows that the last press took effect.
    for (int key : {int(Qt::Key_4), int(Qt::Key_X), int(Qt::Key_2)})
        press(at, key);
    QCOMPARE(toolRating(path("a.png.xmp")), QStringLiteral("2"));
    // Never typed into a box as text.
    if (edit)
        QCOMPARE(edit->text(), before);
}

void TestRatings::keysFromFullScreenPreview() {
    TFrmSlide* w = open({"a.png", "b.png"});
    QTest::keyClick(w, Qt::Key_F5);
    QVERIFY(Form1->FullScreenOn());
    // Shortcuts depend on the active window, and a window that has just been shown may not be
    // active yet.
    QVERIFY(QTest::qWaitForWindowActive(FormPreview));
    press(FormPreview, Qt::Key_4);
    QCOMPARE(toolRating(path("a.png.xmp")), QStringLiteral("4"));
    // The second key goes to the picture control inside the preview, so the shortcut is tried from
    // the child as well as from the window.
    press(FormPreview->ImgPreview, Qt::Key_X);
    QCOMPARE(toolRating(path("a.png.xmp")), QStringLiteral("-1"));
}

void TestRatings::menuItems() {
    open({"a.png"});
    QCOMPARE(Form1->Rating1->objectName(), QStringLiteral("Rating1"));
    QCOMPARE(Form1->Picture1->actions().last(), Form1->Rating1->menuAction());
    QVERIFY(Form1->Picture1->actions().at(Form1->Picture1->actions().size() - 2)->isSeparator());
    const QStringList names{"Rate1Star1",  "Rate2Stars1", "Rate3Stars1",
                            "Rate4Stars1", "Rate5Stars1", "RateClear1",
                            "RateReject1", "RatingsInFiles1"};
    QStringList found;
    // Separators are skipped, so the test fixes the names and order of the items but not how they
    // are grouped.
    for (QAction* a : Form1->Rating1->actions())
        if (!a->isSeparator())
            found << a->objectName();
    QCOMPARE(found, names);
    QVERIFY(Form1->RatingsInFiles1->isCheckable());
    QVERIFY(!Form1->RatingsInFiles1->isChecked());
    // Each item rates as its key does.
    for (int i = 0; i < 5; ++i) {
        // Index 0 holds the one-star item, so item i must write i + 1: the first gives "1", the
        // fifth "5".
        Form1->RateStarItems[size_t(i)]->trigger();
        QCOMPARE(toolRating(path("a.png.xmp")), QString::number(i + 1));
    }
    Form1->RateReject1->trigger();
    QCOMPARE(toolRating(path("a.png.xmp")), QStringLiteral("-1"));
    Form1->RateClear1->trigger();
    QCOMPARE(toolRating(path("a.png.xmp")), QStringLiteral("0"));
}

void TestRatings::existingSidecarKeepsForeignProperties_data() {
    // The sidecar may carry the picture's full name, its base name only, or the full name in
    // another case. Each has to be found and updated in place.
    QTest::addColumn<QString>("sidecar");
    QTest::newRow("full name") << "a.jpg.xmp";
    QTest::newRow("base name") << "a.xmp";
    QTest::newRow("other case") << "A.JPG.XMP";
}

void TestRatings::existingSidecarKeepsForeignProperties() {
    QFETCH(QString, sidecar);
    TFrmSlide* w = open({"a.jpg"});
    // Written after the slide show was opened, so the sidecar has to be found when the key is
    // pressed, not remembered from opening.
    QVERIFY(writeFile(path(sidecar), foreignSidecar));
    const QString before = toolXmp(path(sidecar));
    // Makes sure the tool really lists the foreign property. Otherwise the comparison below could
    // hold for listings that lack it.
    QVERIFY2(before.contains(QStringLiteral("Xmp.darktable.xmp_version")), qPrintable(before));
    press(w, Qt::Key_5);
    QCOMPARE(toolRating(path(sidecar)), QStringLiteral("5"));
    // No second sidecar: the one there was updated.
    QCOMPARE(QDir(m_home->pics()).entryList(QDir::Files).size(), 2);
    // Every other property as it was.
    const auto normalise = [](QString s) {
        s.replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
        QStringList lines = s.split(u'\n', Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    };
    // The tool also shows the rating as EXIF, converted from the XMP.
    QStringList expected = normalise(before);
    // Only lines that end in ".Rating 1" are altered: "Xmp.xmp.Rating 1" becomes "Xmp.xmp.Rating
    // 5". This relies on the single space left by normalise. All other lines must match exactly.
    for (QString& line : expected)
        if (line.endsWith(QLatin1String(".Rating 1")))
            line.chop(1), line += u'5';
    const QString after = toolXmp(path(sidecar));
    QCOMPARE(normalise(after), expected);
    QVERIFY(after.contains(QStringLiteral("harbour")));
}

void TestRatings::inFile_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("JPEG") << "a.jpg";
    QTest::newRow("PNG") << "a.png";
    QTest::newRow("TIFF") << "a.tif";
}

void TestRatings::inFile() {
    QFETCH(QString, name);
    TFrmSlide* w = open({name});
    const QByteArray original = readFile(path(name));
    // Decoded before any rating is written, as the reference for the pixel comparisons below.
    const QImage pixels = NViewLibLoad(path(name));
    QVERIFY(!pixels.isNull());
    Form1->RatingsInFiles1->trigger();
    QVERIFY(Form1->RatingsInFiles1->isChecked());
    QVERIFY(Form1->fileCommands().RatingsInFiles);
    press(w, Qt::Key_3);
    QCOMPARE(toolRating(path(name)), QStringLiteral("3"));
    QVERIFY(!QFileInfo::exists(path(name + QStringLiteral(".xmp"))));
    // The bytes must differ while the decoded pixels stay equal. For JPEG this would show a
    // picture that had been compressed again, not just given new metadata.
    QVERIFY(readFile(path(name)) != original);
    QCOMPARE(NViewLibLoad(path(name)), pixels);
    press(w, Qt::Key_X);
    QCOMPARE(toolRating(path(name)), QStringLiteral("-1"));
    QCOMPARE(NViewLibLoad(path(name)), pixels);
    QVERIFY(temporaries(m_home->pics()).isEmpty());
    // Two ratings were written, so the first undo goes back from -1 to 3 and the second to the
    // file as it was, byte for byte.
    undo();
    QCOMPARE(toolRating(path(name)), QStringLiteral("3"));
    undo();
    QCOMPARE(readFile(path(name)), original);
}

void TestRatings::settingSaved() {
    QVERIFY(!Form1->RatingsInFiles1->isChecked());
    Form1->RatingsInFiles1->trigger();
    Form1->close();
    destroyMainWindows();
    // Read from the settings file only after the window is closed and destroyed. The setting is
    // kept as the text "1".
    QCOMPARE(QSettings(settingsFilePath(), QSettings::IniFormat).value("Ratings In Files"),
             QVariant(QStringLiteral("1")));
    QVERIFY(m_home->show());
    QVERIFY(Form1->RatingsInFiles1->isChecked());
    // The check mark and the flag that the file commands use are separate, so both must be
    // restored in the new window.
    QVERIFY(Form1->fileCommands().RatingsInFiles);
    Form1->RatingsInFiles1->trigger();
    Form1->close();
    destroyMainWindows();
    // Switched off, the setting is absent from the file, not stored as "0".
    QVERIFY(!QSettings(settingsFilePath(), QSettings::IniFormat).contains("Ratings In Files"));
    // Leaves a main window up, as init() did, for cleanup() to destroy.
    QVERIFY(m_home->show());
}

void TestRatings::undoRemovesMadeSidecar() {
    TFrmSlide* w = open({"a.jpg"});
    QSignalSpy changed(&Form1->fileCommands(), &PictureFileCommands::ratingChanged);
    press(w, Qt::Key_4);
    press(w, Qt::Key_2);
    QCOMPARE(toolRating(path("a.jpg.xmp")), QStringLiteral("2"));
    undo();
    QCOMPARE(toolRating(path("a.jpg.xmp")), QStringLiteral("4"));
    // Two ratings and one undo make three signals: 4, 2, then 4 again. An undo reports the rating
    // it brings back.
    QCOMPARE(changed.size(), 3);
    QCOMPARE(changed.last()[0].toString(), path("a.jpg"));
    QCOMPARE(changed.last()[1].toInt(), 4);
    undo();
    QVERIFY(!QFileInfo::exists(path("a.jpg.xmp")));
    QCOMPARE(changed.size(), 4);
    // With the made sidecar gone, the picture has no rating at all, and the signal says so with
    // RatingNone.
    QCOMPARE(changed.last()[1].toInt(), int(RatingNone));
    QVERIFY(!Form1->Undo1->isEnabled());
    QVERIFY(temporaries(m_home->pics()).isEmpty());
}

void TestRatings::undoRestoresExactBytes() {
    TFrmSlide* w = open({"a.jpg"});
    QVERIFY(writeFile(path("a.xmp"), foreignSidecar));
    press(w, Qt::Key_X);
    press(w, Qt::Key_3);
    undo();
    undo();
    // Compares bytes, not properties: a sidecar rewritten with the same meaning but another layout
    // would fail.
    QCOMPARE(readFile(path("a.xmp")), foreignSidecar);
    // The 1 comes from foreignSidecar, found through the picture's base name.
    QCOMPARE(readRating(path("a.jpg")), 1);
}

void TestRatings::sidecarMovesWithPicture() {
    TFrmSlide* w = open({"a.jpg", "b.jpg"});
    press(w, Qt::Key_5);
    QVERIFY(QFileInfo::exists(path("a.jpg.xmp")));
    bool driven = false;
    // Has to be set up before the key is sent, because the dialog opens while that key is being
    // handled.
    whenModal([&](QWidget* modal) {
        driven = modal == RenameDlg;
        // Return accepts the name the dialog suggests, so the picture keeps its name in the new
        // folder.
        QTest::keyClick(RenameDlg->EdtNewName, Qt::Key_Return);
    });
    QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(driven);
    const QString moved = m_home->home() + QStringLiteral("/pic/error/a.jpg");
    QVERIFY(QFileInfo::exists(moved));
    QVERIFY(!QFileInfo::exists(path("a.jpg.xmp")));
    // The sidecar must follow the picture under the matching name, so the rating can still be read
    // from the new place.
    QCOMPARE(toolRating(moved + QStringLiteral(".xmp")), QStringLiteral("5"));
    QCOMPARE(readRating(moved), 5);
}

void TestRatings::killedMidWrite_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existed");
    QTest::addColumn<int>("killAt");
    QTest::addColumn<bool>("written");
    // Hook points: 1 the intent is on disk, 2 the new content is written and
    // about to take the file's place, 3 it has, the outcome not yet written.
    for (int at : {1, 2, 3}) {
        // Only at point 3 has the new content taken the file's place, so points 1 and 2 expect the
        // old state. For a new sidecar that means no file.
        QTest::addRow("new sidecar, point %d", at) << "a.jpg.xmp" << false << at << (at == 3);
        QTest::addRow("sidecar, point %d", at) << "a.jpg.xmp" << true << at << (at == 3);
        QTest::addRow("picture, point %d", at) << "a.jpg" << true << at << (at == 3);
    }
}

// A child process rewrites the file through the file operations and is
// killed at a hook point; the next start settles it: the file holds the old
// bytes or the new, whole, and no temporary is left.
void TestRatings::killedMidWrite() {
    QFETCH(QString, name);
    QFETCH(bool, existed);
    QFETCH(int, killAt);
    QFETCH(bool, written);
    // No main window is up while the child, and then this process, work on the journal.
    destroyMainWindows();
    const QString target = path(name);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    QVERIFY(image.save(path("a.jpg")));
    if (name.endsWith(QLatin1String(".xmp")) && existed)
        QVERIFY(writeFile(target, foreignSidecar));
    // Empty bytes stand for a sidecar that does not exist yet; sidecarWithRating then builds a
    // whole new one.
    const QByteArray old = existed ? readFile(target) : QByteArray();
    QString why;
    const QByteArray fresh = name.endsWith(QLatin1String(".xmp"))
                                 ? sidecarWithRating(old, 4, &why)
                                 : pictureWithRating(old, 4, &why);
    QVERIFY2(!fresh.isEmpty(), qPrintable(why));
    // Kept outside the picture folder. The child writes exactly these bytes, so the result can be
    // compared with them afterwards.
    QVERIFY(writeFile(m_home->home() + QStringLiteral("/fresh"), fresh));
    const QString journal = m_home->dataHome() + QStringLiteral("/journal.sqlite");

    QProcess child;
    // Runs this same test program again. With the program name the arguments make six, which is
    // what main() checks before it starts the worker.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--rewrite-worker"), journal, QString::number(killAt), target,
                 m_home->home() + QStringLiteral("/fresh")});
    QVERIFY(child.waitForFinished(60000));
    // A worker that never reached its hook point would exit normally with 0 or 3, so this also
    // proves that the kill took place.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // Opening the same journal again plays the part of the next program start: the interrupted
    // rewrite is settled here, before the file is looked at.
    FileOperations next(journal);
    const QStringList settled = next.takeRecovered();
    QCOMPARE(settled.size(), 1);
    QVERIFY2(settled[0].contains(target), qPrintable(settled[0]));
    if (written)
        QCOMPARE(readFile(target), fresh);
    else if (existed)
        QCOMPARE(readFile(target), old);
    else
        QVERIFY(!QFileInfo::exists(target));
    QVERIFY(temporaries(m_home->pics()).isEmpty());
    // The settled entry must be closed in the journal too, not just repaired on disk.
    QVERIFY(next.journal().unfinished().isEmpty());
    QVERIFY(m_home->show());
}

// Another program's sidecar that appears while ours is being written is
// neither replaced nor lost; the rating fails and says so.
void TestRatings::sidecarWrittenMeanwhileIsKept() {
    QVERIFY(QDir().mkpath(path("pics")));
    const QString picture = path("pics/a.png");
    QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(picture));
    const QString sidecar = picture + QStringLiteral(".xmp");
    const QByteArray theirs("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n");
    FileOperations ops(path("journal.db"));
    // The sidecar does not exist when the rewrite starts and appears just before the new content
    // would take its place. A QVERIFY that fails in here leaves only the lambda; the comparison of
    // the bytes below still catches it.
    setBeforePublishHook([&](const QString& target) {
        if (target == sidecar)
            QVERIFY(writeFile(sidecar, theirs));
    });
    const FileOpResult result = ops.rewrite(sidecar, QByteArray("ours"), QStringLiteral("rating"));
    // The hook captures local variables by reference and is shared by later writes, so it must be
    // removed before this function returns.
    setBeforePublishHook({});
    QVERIFY(!result.ok());
    QVERIFY(!result.message.isEmpty());
    QCOMPARE(readFile(sidecar), theirs);
    // Hidden files are included, so a temporary left by the failed write would show up as a third
    // name.
    QCOMPARE(QDir(path("pics")).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"a.png", "a.png.xmp"}));
}

// The child of killedMidWrite: rewrites TARGET with the bytes of SOURCE and
// dies by SIGKILL at the KILLAT-th hook point.
static int rewriteWorker(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    FileOperations ops(args[2]);
    const int killAt = args[3].toInt();
    // One count runs across both hooks: the journal's intent is 1, the moment before publishing 2,
    // and the journal's next call 3.
    int points = 0;
    const auto point = [&] {
        // SIGKILL can't be caught, so no destructor runs and nothing is tidied up, as in a real
        // kill.
        if (++points == killAt)
            std::raise(SIGKILL);
    };
    // Set only after FileOperations has been built, so journal work done while opening does not
    // shift the count.
    Journal::setTestHook([&](const char*) { point(); });
    setBeforePublishHook([&](const QString&) { point(); });
    // Reached only if the kill did not happen; the parent then sees a normal exit and fails.
    return ops.rewrite(args[4], readFile(args[5]), QStringLiteral("rating")).ok() ? 0 : 3;
}

int main(int argc, char** argv) {
    // Comes before the QApplication is made, since a process can have only one application object
    // and the worker makes its own without a display.
    if (argc == 6 && qstrcmp(argv[1], "--rewrite-worker") == 0)
        return rewriteWorker(argc, argv);
    // Done before the application object exists, so the tests keep away from the user's own
    // settings from the start.
    useTemporaryConfigHome();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    installProgramStyle();
    TestRatings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_ratings.moc"
