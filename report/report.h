// The player report: one whole file in the current style.
#ifndef TOLVANE_REPORT_H
#define TOLVANE_REPORT_H

#include "text.h"

// Writes the report at path, closes players.dat and the report file, in that order, and
// then writes the transcript's Done line: it stands only once the report is in place.
void writeReport(const Text *path, bool withPause);

#endif
