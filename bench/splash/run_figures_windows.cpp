// The benchmark's build of splash.exe times its run as the Linux one does
// (run_figures_written.cpp): the animation from the first Preset Row Scan write to the
// last, with the emulated frames, the frames presented and the CPU time of all of its
// threads over it, then the key wait. At the end it writes the counts, one "name value"
// a line, to the file the build names (SPLASH_FIGURES_PATH, a Windows path);
// splash_wine_bench reads them.
#include <windows.h>

#include <cstdio>

#include "run_figures.h"

struct Figures {
  unsigned startAddressWrites;
  unsigned presetWrites;
  int64_t firstPresetTime, lastPresetTime;
  uint64_t firstPresetFrame, lastPresetFrame;
  unsigned presents;
  unsigned firstPresetPresents, lastPresetPresents;
  double cpuAtFirstPreset, cpuAtLastPreset;
};
static Figures figures;

// Of all of the program's threads, user and kernel time.
static double cpuSeconds() {
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME &t) {
    return (double)((unsigned long long)t.dwHighDateTime << 32 | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

void figuresCrtcWritten(unsigned char index, HostTime when, uint64_t frame) {
  Figures &f = figures;
  if (index == crtcStartAddressHigh) f.startAddressWrites++;
  if (index != crtcPresetRowScan) return;
  if (f.presetWrites++ == 0) {
    f.firstPresetTime = when.ns;
    f.firstPresetFrame = frame;
    f.firstPresetPresents = f.presents;
    f.cpuAtFirstPreset = cpuSeconds();
  }
  f.lastPresetTime = when.ns;
  f.lastPresetFrame = frame;
  f.lastPresetPresents = f.presents;
  f.cpuAtLastPreset = cpuSeconds();
}

void figuresFramePresented(HostTime) { figures.presents++; }

void figuresProgramEnds(HostTime when) {
  double cpuAtEnd = cpuSeconds();
  const Figures &f = figures;
  FILE *out = std::fopen(SPLASH_FIGURES_PATH, "w");
  if (!out) return;
  // The start address is written once before the animation's first step.
  std::fprintf(out, "steps %u\n", f.startAddressWrites ? f.startAddressWrites - 1 : 0);
  std::fprintf(out, "emulated_frames %llu\n",
               (unsigned long long)(f.lastPresetFrame - f.firstPresetFrame));
  std::fprintf(out, "presented_frames %u\n", f.lastPresetPresents - f.firstPresetPresents);
  std::fprintf(out, "animation_seconds %.4f\n",
               (double)(f.lastPresetTime - f.firstPresetTime) / 1e9);
  std::fprintf(out, "wait_seconds %.4f\n", (double)(when.ns - f.lastPresetTime) / 1e9);
  std::fprintf(out, "wait_cpu_seconds %.4f\n", cpuAtEnd - f.cpuAtLastPreset);
  std::fprintf(out, "animation_cpu_seconds %.4f\n", f.cpuAtLastPreset - f.cpuAtFirstPreset);
  std::fclose(out);
}
