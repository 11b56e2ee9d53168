#pragma once

// The launch benchmark's probe. With KORVANE_REPORT_FIRST_PAINT set in the
// environment, the first call prints "first_paint_ms N": milliseconds from
// the process's start (as the kernel recorded it, so loading the libraries
// counts) to now, and "first_paint_clock_ms M": now on CLOCK_BOOTTIME;
// then the application quits. Without it, nothing happens.
void reportFirstPicturePaint();

// Milliseconds since the process started.
double msSinceProcessStart();

// With the same variable set, prints "launch_stage_ms NAME N C": where the
// time before the first paint goes, as milliseconds since the process
// started (N) and of processor time the calling thread used (C). Without
// it, nothing happens. Call it from the main thread.
void markLaunchStage(const char* name);
