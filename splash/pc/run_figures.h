// Where splash lets a benchmark count: the shipped program's hooks do nothing
// (run_figures_dropped.cpp, for Linux and Windows alike); the benchmark's build of the
// same program links hooks that time the run and write the counts out at its end
// (bench/splash/run_figures_written.cpp; run_figures_windows.cpp for splash.exe).
// Each is called with the host's lock (pc/host.h) held; times are the host's clock.
#ifndef SPLASH_RUN_FIGURES_H
#define SPLASH_RUN_FIGURES_H

#include <cstdint>

#include "vga.h"

// A CRT controller register written; `frame` is the emulated frame being shown.
void figuresCrtcWritten(unsigned char index, HostTime when, uint64_t frame);
void figuresFramePresented(HostTime when);
void figuresProgramEnds(HostTime when);

#endif
