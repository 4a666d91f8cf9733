// The shipped splash counts nothing.
#include "run_figures.h"

void figuresCrtcWritten(unsigned char, HostTime, uint64_t) {}
void figuresFramePresented(HostTime) {}
void figuresProgramEnds(HostTime) {}
