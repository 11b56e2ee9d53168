#pragma once

#include "slides/picturecache.h"
#include "slides/pictureorder.h"
#include "slides/shownentries.h"

#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QMdiSubWindow;
class QScrollArea;
class PictureView;
class SlideContext;

// A picture window: one list of picture paths, one of them shown.
class TFrmSlide : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSlide(SlideContext* context);
    ~TFrmSlide() override;

    QScrollArea* ScrollBox1 = nullptr;
    PictureView* Image1 = nullptr;
    QTimer* Timer1 = nullptr;
    int SlideIndex = 0;
    QStringList SlideList;
    // The folders whose pictures the list was filled with, and whether it
    // was sorted: a file an undo brings back into one of them is listed
    // again, in the list's order.
    QStringList ListedFolders;
    bool ListSorted = false;
    PictureOrder ListOrder = PictureOrder::Path; // when sorted

    // The decoded picture shown now: null while its pixels are still on the
    // way, and when it could not be decoded.
    const QImage& picture() const;
    // Its size, known before the pixels (0 x 0 when none).
    QSize pictureSize() const;
    // What is wrong with the picture shown, in a few words for the user:
    // "damaged: 120 of 480 rows decoded", "not a picture", "empty file",
    // "cannot be read: permission denied", "file not found", ...; empty when
    // it is whole, when none is shown, and while it decodes. Current
    // whenever pictureShown is emitted; pictureTroubleChanged tells each
    // later change (a decode that finishes after the picture was shown).
    QString pictureTrouble() const;
    // Whether the slide show runs; a running show with a delay of 0 waits
    // without ticking.
    bool timerRunning() const { return m_timerEnabled; }
    void setTimerRunning(bool on);
    void setTimerInterval(int ms);
    int timerInterval() const { return m_interval; }

    void attachSubWindow(QMdiSubWindow* sub);
    QMdiSubWindow* subWindow() const { return m_sub; }
    bool isMaximizedWindow() const;
    // Sets the client area, as the picture window's size without its frame.
    void setClientSize(int width, int height);
    // The client area in device pixels, where picture sizes are counted
    // (whole device pixels inside it). At a fractional ratio a logical size
    // spans a fractional number of device pixels: while the client is as
    // setClientDeviceSize left it, it counts as the size asked for.
    QSize clientDeviceSize() const;
    // Sets the client area to hold a size in device pixels.
    void setClientDeviceSize(int width, int height);

    // The list follows its files on disk. Entries naming from take to.
    void renameEntries(const QString& from, const QString& to);
    // Entries naming path leave the list; where they stood is kept for
    // returnEntry. The window stays on the picture it shows; when that one
    // leaves, on the entry after it.
    void dropEntries(const QString& path);
    // A file is back at path: its entries return where they stood when they
    // left; one that never stood here but is back in a listed folder joins
    // in the list's order. A window that showed nothing shows it.
    void returnEntry(const QString& path);
    // Shows the current entry again when it is another than the one shown,
    // or one of fresh (a file that came back); the navigation follows.
    void followList(const QStringList& fresh = {});
    // Where path joins the sorted list, in its order.
    qsizetype orderedPosition(const QString& path) const;

    // The entries the rating filter lets through; stepping skips the rest.
    ShownEntries Shown;
    // A filter hiding the picture shown steps on to the next one it lets
    // through; ratings not known yet are read.
    void setFilter(RatingFilter filter);

    PictureCache& cache() { return PictureCache::shared(); }
    SlideContext& context() const { return *m_context; }

Q_SIGNALS:
    // A picture (or none) has just been shown: the frame's after-show steps.
    void pictureShown(TFrmSlide* slide);
    // pictureTrouble() has changed.
    void pictureTroubleChanged();
    // Keys reach the frame's keyboard map.
    void keyDown(int key, Qt::KeyboardModifiers shift);
    void keyPressed(QChar key);
    // The list has followed its files on disk (followList).
    void listChanged(TFrmSlide* slide);

public Q_SLOTS:
    void ShowCurrentPicture();
    void SBNextClick();
    void SBBackClick();
    void SBRewClick();
    void SBFrwrdClick();
    void SBPlayClick();
    void CBtimeChange();
    void Timer1Timer();

    void FormCreate();
    void FormActivate();
    void FormCloseQuery();
    void FormDestroy();
    // Keys reach the frame's keyboard map.
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormKeyPress(QChar key);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The picture's border, two device pixels wide at the ratio shown on.
    void fitBorderToRatio();
    void step();
    void showSize();
    void pictureArrived();
    void noteTrouble();
    void prefetchNext();
    void takeBackPicture();
    void keepPicturesWithinBudget();
    // Ratings learnt: a picture now hidden makes way for the next shown.
    void ratingsChanged();
    void settleOnShown();
    // The displayed size this window gives a picture of a real size.
    PictureCache::NeedFor needFor() const;

    SlideContext* m_context;
    // Where an entry stood when it left: its index and the entry after it.
    struct LeftEntry {
        QString path;
        qsizetype index = 0;
        QString follower;
    };
    QList<LeftEntry> m_left;
    QMdiSubWindow* m_sub = nullptr;
    QSize m_askedDevice; // the client last asked for in device pixels
    bool m_showsEntry = false;
    QString m_shownPath;
    QSize m_shownSize;
    QString m_trouble; // as last told
    bool m_timerEnabled = false;
    int m_interval = 4000;
};

// Adds one chosen path to a window's list: a list file (".TXT", ".PLT")
// adds its lines instead of itself.
void AddToSlideList(const QString& path, TFrmSlide* window);
