// The benchmark's build of splash times its run: the animation from the first Preset Row
// Scan write to the last, with the emulated frames, the frames presented and the CPU time
// over it, then the key wait to the program's end. At the end it writes the counts, one
// "name value" a line, to the file whose path the build fixes (SPLASH_FIGURES_PATH);
// splash_bench reads them.
#include <sys/resource.h>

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
  int64_t firstPresentTime;
};
static Figures figures;

// Of all of the program's threads.
static double cpuSeconds() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1e6 +
         (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1e6;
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

void figuresFramePresented(HostTime when) {
  if (figures.presents++ == 0) figures.firstPresentTime = when.ns;
}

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
  std::fprintf(out, "first_present_time %lld\n", (long long)f.firstPresentTime);
  std::fprintf(out, "program_end_time %lld\n", (long long)when.ns);
  std::fclose(out);
}
