// The player report: one whole file in the current style.
#ifndef TOLVANE_REPORT_H
#define TOLVANE_REPORT_H

#include "text.h"

// Writes the report at path, then the transcript's Done line, and closes players.dat and
// the report file, in that order: a failure of the last block or of a close comes after
// the Done line.
void writeReport(const Text *path, bool withPause);

#endif
