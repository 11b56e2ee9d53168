#pragma once

// Shared by the wallpaper tests: the real settings stores on the private
// session bus scripts/with-session-bus starts, a frame with the preview
// open, and stand-ins for tools first on PATH.
#include "support/testsupport.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TFrmSlide;

// A program's standard output, trimmed.
QString run(const QString& program, const QStringList& args);
QString gsettingsGet(const QString& key);   // of org.gnome.desktop.background
QString xfconfGet(const QString& property); // of xfce4-desktop
// The local file a printed GVariant URI string names.
QString fileOfUri(QString printed);
// A picture whose halves and rows differ, so a flip or a scaled copy shows.
QImage testPicture(int w, int h, int seed);

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

class WallpaperFixture {
protected:
    void setUpCase();
    // A fresh data folder with a blank and a quote in its path, GNOME as
    // the desktop with its wallpaper settings reset, and the frame shown.
    void setUp();
    void tearDown();
    // Opens the pictures in one window and shows the preview of the first.
    TFrmSlide* preview(const QList<QSize>& sizes);
    QString exportNow(); // the error box's text, empty when none
    // Writes a stand-in for a tool into a folder of its own and returns a
    // PATH with that folder first. In the body, @REAL@ becomes the real
    // tool, @DIR@ the test's folder.
    QByteArray standIn(const QString& tool, QByteArray body);
    // Sets every monitor's last-image, and image-style where given, afresh.
    void setXfceBackdrops(const QStringList& places, const QStringList& styles);

    QTemporaryDir* m_dir = nullptr;

private:
    ScopedEnv* m_dataHome = nullptr;
    ScopedEnv* m_desktop = nullptr;
};

// The wrapper gives a throw-away home whose settings the session bus's
// services share; elsewhere keep the real settings out of reach.
#define KORVANE_WALLPAPER_TEST_MAIN(TestObject)                                                    \
    int main(int argc, char** argv) {                                                              \
        if (!qEnvironmentVariableIsSet("KORVANE_PRIVATE_SESSION"))                                 \
            useTemporaryConfigHome();                                                              \
        QApplication app(argc, argv);                                                              \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
