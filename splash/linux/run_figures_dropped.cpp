// The shipped splash keeps its timing counts to itself.
#include "run_figures.h"

void publishFigures(const RunFigures &) {}
