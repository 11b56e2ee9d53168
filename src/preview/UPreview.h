#pragma once

#include "preview/previewlayout.h"
#include "preview/previewpicture.h"

#include <QPointer>

#include <QWidget>

class QAction;
class QActionGroup;
class QMenu;
class QScrollArea;
class QScreen;
class PreviewImage;

namespace wallpaper {
class Exporter;
}

// The full-screen preview of the current picture: borderless, on the
// desktop's colour, following the picture windows while the frame's
// full-screen mode is on.
class TFormPreview : public QWidget {
    Q_OBJECT
public:
    explicit TFormPreview(QWidget* parent = nullptr);
    // Waits for a running wallpaper export after stopping its tool.
    ~TFormPreview() override;

    QScrollArea* ScrollBox1 = nullptr;
    PreviewImage* ImgPreview = nullptr;
    QMenu* PopMPreview = nullptr;
    QAction* Returntomain1 = nullptr;
    QAction* Fileinfo1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Centred1 = nullptr;
    QAction* Stretched1 = nullptr;
    QAction* Tiled1 = nullptr;
    QAction* Fit2Screen1 = nullptr;
    QAction* Mirror1 = nullptr;
    QAction* N2 = nullptr;
    QAction* SetascurrentScreen1 = nullptr;
    QAction* SetascurrentWallpaper1 = nullptr;
    QAction* Returntomainwithoutchange1 = nullptr;

    preview::Layout layout() const { return m_layout; }
    // The layout the wallpaper export asks the desktop for.
    preview::Layout wallpaperLayout() const { return m_wallpaperLayout; }
    // The file the previewed picture came from.
    const QString& pictureFile() const { return m_file; }
    // Runs "Set as current &Wallpaper" off the user-interface thread.
    wallpaper::Exporter* wallpaperExporter() const { return m_exporter; }

    // Shows the preview on the given screen, without blocking the frame.
    void showOn(QScreen* screen);
    // What the preview shows, and the window it returns to.
    void setSource(const PreviewPicture* source, QWidget* frame) {
        m_source = source;
        m_frame = frame;
    }

public Q_SLOTS:
    void FormActivate();
    void LayoutPreview();
    void Returntomain1Click();
    void Returntomainwithoutchange1Click();
    void Fileinfo1Click();
    void LayoutClick();
    void Mirror1Click();
    void SetascurrentScreen1Click();
    void SetascurrentWallpaper1Click();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenu();
    // Places ImgPreview for the current layout and client size.
    void placeImage();
    void returnToFrame();
    void wallpaperExported(const QString& error);

    QActionGroup* m_layoutGroup = nullptr;
    wallpaper::Exporter* m_exporter = nullptr;
    const PreviewPicture* m_source = nullptr;
    QPointer<QWidget> m_frame;
    preview::Layout m_layout = preview::Layout::Centred;
    preview::Layout m_wallpaperLayout = preview::Layout::Centred;
    QString m_file;
    bool m_activated = false;
    bool m_colourRead = false;
};

extern TFormPreview* FormPreview;
