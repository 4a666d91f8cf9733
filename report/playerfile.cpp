// players.dat, opened anew for each report and read from record 0 to the end, one
// 240-byte record a read into the one PlayerRecord. The end is found by asking the file's
// size at every test, so records appended during a run are read too. Nothing is written.
#include "playerfile.h"

#include "errors.h"
#include "platform.h"

PlayerRecord playerRecord;

const unsigned long locPlayerOpen = 0x00030010UL, locPlayerSize = 0x00030020UL;
const unsigned long locPlayerRead = 0x00030030UL, locPlayerShortRead = 0x00030040UL;
const unsigned long locPlayerClose = 0x00030050UL;

struct PlayerFile {
  PlatformFile file;
  unsigned long position;  // bytes read since the open
};

static PlayerFile playerFile;

// The game directory is a plain prefix of the name.
void openPlayerFile(const Text *gameDirectory) {
  Text path;
  textJoin(gameDirectory, "players.dat", &path);
  // Read and write access, as the game itself opens it: a read-only file is refused.
  unsigned error = fileOpenReadWrite(path.bytes, path.length, true, &playerFile.file);
  checkOperation(error, locPlayerOpen);
  playerFile.position = 0;
}

// The size is asked every time, so records appended meanwhile are still read.
bool playerFileAtEnd() {
  unsigned long size = 0;
  checkOperation(fileSize(playerFile.file, &size), locPlayerSize);
  return playerFile.position >= size;
}

// A record that arrives short means the file is not whole records: error 100.
void readPlayerRecord() {
  unsigned got = 0;
  unsigned error = fileRead(playerFile.file, playerRecord.bytes, playerRecordSize, &got);
  checkOperation(error, locPlayerRead);
  playerFile.position += got;
  if (got != playerRecordSize) runtimeError(errorShortRead, locPlayerShortRead);
}

// The game marks a deleted player by the first seven bytes of the alias, upper case.
bool isDeletedRecord(const PlayerRecord *record) {
  const char *marker = "DELETED";
  for (unsigned i = 0; i < 7; ++i)
    if (record->bytes[aliasOffset + i] != (unsigned char)marker[i]) return false;
  return true;
}

// A failed close is as fatal as a failed read.
void closePlayerFile() { checkOperation(fileClose(playerFile.file), locPlayerClose); }
