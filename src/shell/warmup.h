#pragma once

// What the first paint needs and Qt keeps process-wide once read: the icon
// theme's index for the tool bar (as costly as building the frame; skipped
// until settleIconTheme() when the theme is remembered to have none of its
// icons), the SVG icon engine and the journal's database driver. Started once the
// application exists, it runs on the other core while the frame is built.
// Qt's icon loader is not thread-safe: every reader of the icon theme on
// the main thread calls finishFrameWarmUp() first.
void startFrameWarmUp();
void finishFrameWarmUp();
