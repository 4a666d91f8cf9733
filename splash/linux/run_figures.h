// The timing counts of one run of the Linux splash. The shipped program drops them
// (run_figures_dropped.cpp); the benchmark's build of the same program links a file
// that writes them out (bench/splash/run_figures_written.cpp).
#ifndef SPLASH_RUN_FIGURES_H
#define SPLASH_RUN_FIGURES_H

struct RunFigures {
  unsigned steps;                     // display offsets set after the first one
  unsigned long long emulatedFrames;  // emulated frames from the first step to the last
  unsigned presentedFrames;           // frames shown in the window over the same time
  double animationSeconds;
  double waitSeconds;          // from the last step to the end of the program
  double waitCpuSeconds;       // CPU time used over the same time
  double animationCpuSeconds;  // CPU time of all threads from the first step to the last
  long long firstPresentTime;  // CLOCK_MONOTONIC nanoseconds when the first frame was shown
};

void publishFigures(const RunFigures &figures);

#endif
