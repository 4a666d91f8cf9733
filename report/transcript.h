// The console transcript, line by line in the order of the run.
#ifndef TOLVANE_TRANSCRIPT_H
#define TOLVANE_TRANSCRIPT_H

#include "text.h"

void writeBanner();
void writeConfigMissing();
void writeBoardNameMissing();
void writeBoardLines();
void writeAnnouncement(const Piece *announcement);
void writeDoneLine();
void writeClosingLines();

// Writes the text at the cursor, its colour codes turned into console colours.
void writeCodedToConsole(const Text *text);

#endif
