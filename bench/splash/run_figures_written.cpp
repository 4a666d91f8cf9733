// The benchmark's build of splash writes its timing counts, one "name value" a line, to
// the file whose path the build fixes (SPLASH_FIGURES_PATH); splash_bench reads them.
#include <cstdio>

#include "run_figures.h"

void publishFigures(const RunFigures &figures) {
  FILE *out = std::fopen(SPLASH_FIGURES_PATH, "w");
  if (!out) return;
  std::fprintf(out, "steps %u\n", figures.steps);
  std::fprintf(out, "emulated_frames %llu\n", figures.emulatedFrames);
  std::fprintf(out, "presented_frames %u\n", figures.presentedFrames);
  std::fprintf(out, "animation_seconds %.4f\n", figures.animationSeconds);
  std::fprintf(out, "wait_seconds %.4f\n", figures.waitSeconds);
  std::fprintf(out, "wait_cpu_seconds %.4f\n", figures.waitCpuSeconds);
  std::fprintf(out, "animation_cpu_seconds %.4f\n", figures.animationCpuSeconds);
  std::fprintf(out, "first_present_time %lld\n", figures.firstPresentTime);
  std::fclose(out);
}
