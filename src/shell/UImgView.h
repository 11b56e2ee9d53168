#pragma once

#include <QImage>
#include <QMainWindow>
#include <array>
#include <memory>

class QAction;
class QComboBox;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolButton;
class OpenDialog;
class TFrmSlide;
class SettingsStore;
class UndoStack;
namespace scaling {
enum class FitOrigin;
}

// The frame: toolbar, navigation panel, menus, the picture windows and the
// state they share. Its slots keep the command names used across the program
// and hand the work to each subsystem.
class TForm1 : public QMainWindow {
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
    QAction* Tile1 = nullptr;
    QAction* TileVerti1 = nullptr;
    QAction* Cascade1 = nullptr;
    QAction* ArrangeAll1 = nullptr;
    QAction* CloseAll1 = nullptr;
    QAction* About1 = nullptr;
    // The hidden "&Shortcuts" items, Ctrl+A .. Ctrl+Z in letter order.
    std::array<QAction*, 26> ShortcutItems{};

    // Shared state
    QString CurrentFile;
    QString RenameDir;
    // Where the category folders lie; empty for the home folder's "pic".
    QString CategoryRoot;
    // A folder chosen for a letter, A first; empty for the letter's own.
    std::array<QString, 26> CategoryFolders;
    QImage PreviewBitmap;
    // The file PreviewBitmap was read from.
    QString PreviewFile;
    bool FitAllMode = false;
    bool RandomOrder = false;
    bool FullScreenOn = false;

    // Picture windows, in the frame's child order.
    QList<TFrmSlide*> slideWindows() const;
    // The active picture window, or nullptr.
    TFrmSlide* activeSlide() const;
    // A new picture window, shown maximized and active.
    TFrmSlide* createSlideWindow();
    QMdiSubWindow* subWindowOf(const TFrmSlide* slide) const;

    // Called by a picture window after it has shown a picture.
    void afterShow(TFrmSlide* slide);
    // Shows the navigation panel exactly when the list has more than one path.
    void applyNavigationRule(qsizetype listCount);
    void updateNavigationButtons(const TFrmSlide* slide);
    // After-show follow-ups of the full-screen and fit-all modes.
    void fullScreenFollowUp(TFrmSlide* slide);
    void fitAllFollowUp(TFrmSlide* slide);

    // The files to open when the frame is first shown.
    void setCommandLine(const QStringList& args) { m_commandLine = args; }
    // Opens each path (picture, list file or folder) in a window of its own,
    // as the command line does.
    void openPaths(const QStringList& paths);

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

    // Picture files
    void Rename1Click();
    void SBCopyClick();
    void ShortcutClick();
    void Delete1Click();
    void Undo1Click();
    void Categories1Click();

    // Full screen
    void FullScreen1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void rebuildWindowList();
    void openCommandLine();
    // Fits the active picture window, or the given one, for a fit origin.
    void fit(scaling::FitOrigin origin);
    void fitWindow(TFrmSlide* slide, scaling::FitOrigin origin);
    void zoom(bool in);
    void renameCurrentFile(int mode, bool makeTargetDir);
    UndoStack& undoStack();
    // The preview's picture from a window, also once its pixels arrive.
    void takePreviewPicture(TFrmSlide* slide);
    quint64 m_previewGeneration = 0;
    void updateUndoItem();
    void offerToDropRefusedStep(const QString& why);
    void readCategories(SettingsStore& settings);
    void writeCategories(SettingsStore& settings);

    QStringList m_commandLine;
    bool m_shown = false;
    QList<QAction*> m_windowListActions;
    std::shared_ptr<UndoStack> m_undo;
};

extern TForm1* Form1;
