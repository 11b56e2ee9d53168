#pragma once

// The launch benchmark's probe. With KORVANE_REPORT_FIRST_PAINT set in the
// environment, the first call prints "first_paint_ms N": milliseconds from
// the process's start (as the kernel recorded it, so loading the libraries
// counts) to now, and "first_paint_clock_ms M": now on CLOCK_BOOTTIME;
// then the application quits. Without it, nothing happens.
void reportFirstPicturePaint();

// Milliseconds since the process started.
double msSinceProcessStart();
