#pragma once

#include "slides/slidewindows.h"

#include <QImage>
#include <QMainWindow>
#include <array>
#include <memory>

class QAction;
class QComboBox;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;
class QToolButton;
class OpenDialog;
class TFrmSlide;
class TRenameDlg;
class TFormPreview;
class SlideShow;
class ScalingCommands;
class PictureFileCommands;
class FullScreenPreview;
class StatusLine;
class Overviews;

// The frame: builds the toolbar, navigation panel, menus and keys, holds the
// picture windows, and owns the subsystems that do the work. Its slots keep
// the command names used across the program and hand each command on.
class TForm1 : public QMainWindow, public SlideWindows {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Toolbar
    QWidget* Panel1 = nullptr;
    QToolButton* SbtnOpen = nullptr;
    QToolButton* SBOpenSlide = nullptr;
    QToolButton* SBtnFit2Screen = nullptr;
    QToolButton* SBtnScreen2Bitmap = nullptr;
    QToolButton* SBtnZoomIn = nullptr;
    QToolButton* SBtnZoomOut = nullptr;
    QComboBox* CBSize = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SBCopy = nullptr;
    // Navigation panel
    QWidget* PnlNavigatie = nullptr;
    QToolButton* SBRew = nullptr;
    QToolButton* SBBack = nullptr;
    QToolButton* SBPlay = nullptr;
    QToolButton* SBNext = nullptr;
    QToolButton* SBFrwrd = nullptr;
    QComboBox* CBtime = nullptr;

    OpenDialog* OpenDialog1 = nullptr;
    QMdiArea* MdiArea = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    // Menus and their items
    QMenu* File1 = nullptr;
    QMenu* Picture1 = nullptr;
    QMenu* SlideShow1 = nullptr;
    QMenu* Window1 = nullptr;
    QMenu* Info1 = nullptr;
    QMenu* Shortcuts1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* CloseAll2 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* History1 = nullptr;
    QAction* Fittoscreen1 = nullptr;
    QAction* Rename1 = nullptr;
    QAction* Delete1 = nullptr;
    QAction* FullScreen1 = nullptr;
    QAction* N3 = nullptr;
    QAction* FitAll2Screen1 = nullptr;
    QAction* Categories1 = nullptr;
    QAction* SortList1 = nullptr;
    QAction* Random1 = nullptr;
    QAction* Loop1 = nullptr;
    QMenu* SortBy1 = nullptr;
    QAction* SortByPath1 = nullptr;
    QAction* SortByName1 = nullptr;
    QAction* SortByCaptureTime1 = nullptr;
    QMenu* Filter1 = nullptr;
    // FilterAll1, FilterMin1Star1 .. FilterMin5Stars1, FilterUnrated1, FilterHideRejected1.
    QList<QAction*> FilterItems;
    QAction* Tile1 = nullptr;
    QAction* TileVerti1 = nullptr;
    QAction* Cascade1 = nullptr;
    QAction* ArrangeAll1 = nullptr;
    QAction* CloseAll1 = nullptr;
    QAction* Synchronize1 = nullptr;
    QAction* Overview1 = nullptr;
    QAction* About1 = nullptr;
    // Picture > Rating: 1 .. 5 stars (Alt+1 .. Alt+5), clear, reject.
    QMenu* Rating1 = nullptr;
    std::array<QAction*, 5> RateStarItems{};
    QAction* RateClear1 = nullptr;
    QAction* RateReject1 = nullptr;
    QAction* RatingsInFiles1 = nullptr;
    // The hidden "&Shortcuts" items, Ctrl+A .. Ctrl+Z in letter order.
    std::array<QAction*, 26> ShortcutItems{};

    // The state the subsystems keep, under the frame's names.
    QString& CurrentFile();
    QString& RenameDir();
    QString& CategoryRoot();
    std::array<QString, 26>& CategoryFolders();
    QImage& PreviewBitmap();
    QString& PreviewFile();
    bool& FitAllMode();
    bool& RandomOrder();
    bool& FullScreenOn();

    // The picture windows (SlideWindows).
    QList<TFrmSlide*> slideWindows() const override;
    TFrmSlide* activeSlide() const override;
    TFrmSlide* createSlideWindow() override;
    void activateSlide(TFrmSlide* slide) override;
    QMdiSubWindow* subWindowOf(const TFrmSlide* slide) const;

    // The windows made beside the frame, handed to their subsystems.
    void attachRenameDialog(TRenameDlg* dialog);
    // Before the frame shows: what the journal settled or cannot do.
    void reportJournal();
    void attachPreviewWindow(TFormPreview* preview);
    // The picture-file commands, for what follows them (ratingChanged).
    PictureFileCommands& fileCommands() { return *m_files; }

    // The files to open when the frame is first shown.
    void setCommandLine(const QStringList& args) { m_commandLine = args; }
    // Opens each path (picture, list file or folder) in a window of its own,
    // as the command line does.
    void openPaths(const QStringList& paths);
    // After a picture window has shown a picture.
    void afterShow(TFrmSlide* slide);

Q_SIGNALS:
    // The frame has closed: the program ends.
    void frameClosed();

public Q_SLOTS:
    // Start-up and shutdown
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void EnableViewTools();

    // Frame commands
    void Open1Click();
    void SBOpenSlideClick();
    void Exit1Click();
    void CloseAll1Click();
    void Tile1Click();
    void Cascade1Click();
    void ArrangeAll1Click();
    void SortList1Click();
    void Random1Click();
    void Loop1Click();
    void SortBy1Click();
    void FilterClick();
    void About1Click();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormKeyPress(QChar key);

    // Slide-show controls, acting on the active picture window
    void SBRewClick();
    void SBBackClick();
    void SBPlayClick();
    void SBNextClick();
    void SBFrwrdClick();
    void CBtimeChange();

    // Scaling
    void UpdateSizeBox();
    void SBtnZoomInClick();
    void SBtnZoomOutClick();
    void CBSizeChange();
    void SBtnFit2ScreenClick();
    void FitAll2Screen1Click();
    void SBtnScreen2BitmapClick();
    void Synchronize1Click();

    // Picture files
    void Rename1Click();
    void SBCopyClick();
    void ShortcutClick();
    void Delete1Click();
    void Undo1Click();
    void History1Click();
    void Categories1Click();
    void RateClick();
    void RatingsInFiles1Click();

    // Full screen
    void FullScreen1Click();

    // The overview of the active picture window
    void Overview1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void buildRatingMenu();
    void buildSubsystems();
    void rebuildWindowList();
    void openCommandLine();

    std::unique_ptr<SlideShow> m_slides;
    std::unique_ptr<ScalingCommands> m_scaling;
    std::unique_ptr<PictureFileCommands> m_files;
    std::unique_ptr<FullScreenPreview> m_preview;
    std::unique_ptr<StatusLine> m_status;
    std::unique_ptr<Overviews> m_overviews;
    QStringList m_commandLine;
    bool m_shown = false;
    QList<QAction*> m_windowListActions;
};

extern TForm1* Form1;
