// The shipped splash counts nothing.
#include "run_figures.h"

void figuresCrtcWritten(unsigned char, int64_t, uint64_t) {}
void figuresFramePresented(int64_t) {}
void figuresProgramEnds(int64_t) {}
