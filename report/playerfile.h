// The game's players.dat: opened for each report, read record by record into the one
// PlayerRecord, closed again. Never written.
#ifndef TOLVANE_PLAYERFILE_H
#define TOLVANE_PLAYERFILE_H

#include "text.h"

const unsigned playerRecordSize = 240;

struct PlayerRecord {
  unsigned char bytes[playerRecordSize];
};

// Offsets and widths of the record's fields that the report shows.
const unsigned aliasOffset = 0, aliasWidth = 15;
const unsigned sexOffset = 31;
const unsigned aliveOffset = 37;
const unsigned laidOffset = 42, laidWidth = 3;
const unsigned escOffset = 46;
const unsigned expOffset = 66, expWidth = 8;
const unsigned lvlOffset = 74, lvlWidth = 2;
const unsigned lastplayOffset = 76, lastplayWidth = 10;
const unsigned killsOffset = 89, killsWidth = 3;

// The record read last.
extern PlayerRecord playerRecord;

void openPlayerFile(const Text *gameDirectory);
bool playerFileAtEnd();
void readPlayerRecord();
bool isDeletedRecord(const PlayerRecord *record);
void closePlayerFile();

#endif
