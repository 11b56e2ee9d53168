#pragma once

#include <QIcon>

// The toolbar's pictures, drawn rather than loaded: the style's standard
// icons go through the image readers, which load every image-format plugin
// before the frame can first paint.
enum class ToolIcon { Open, OpenSlideShow, FitToWindow, WindowToPicture, Rename, Copy };

QIcon toolIcon(ToolIcon which);
