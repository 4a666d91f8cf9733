// The in-memory platform of the fuzz targets (see fuzz_platform.h).
#include "fuzz_platform.h"

#include <algorithm>
#include <cstring>

#include "config.h"
#include "platform.h"
#include "playerfile.h"
#include "styles.h"

FuzzWorld world;

namespace {

enum Mode { modeRead, modeReadWrite, modeCreate };

struct Handle {
  std::string name;
  size_t position;
  Mode mode;
  bool open;
};
std::vector<Handle> handles;

std::string nameOf(const unsigned char *path, unsigned length) {
  return std::string(reinterpret_cast<const char *>(path), length);
}

// Counts one operation; true when the injected failure is due now.
bool faultNow(bool isWrite, bool isConfigOpen) {
  long number = world.operations++;
  if (number != world.faultAt || world.faultKind == noFault) return false;
  if (world.faultKind == breakAtOperation) {
    world.faultHit = true;
    world.breakFlag = true;
    return false;
  }
  if (world.faultKind == shortWrite && !isWrite) return false;
  world.faultHit = true;
  world.faultOnConfigOpen = isConfigOpen;
  return world.faultKind == failOperation;
}

// Output after a fatal fault breaks the promise that nothing follows it.
void noteOutput(bool console) {
  if (!world.faultHit || world.faultOnConfigOpen) return;
  // The operation the break arrives in is still done; only later ones count.
  if (world.operations - 1 == world.faultAt) return;
  ++world.writesAfterFault;
  if (console) ++world.consoleAfterFault;
}

unsigned openFile(const unsigned char *path, unsigned length, Mode mode, PlatformFile *file) {
  std::string name = nameOf(path, length);
  if (world.files.count(name) == 0) return errorFileNotFound;
  handles.push_back({name, 0, mode, true});
  *file = static_cast<PlatformFile>(handles.size() - 1);
  return 0;
}

Handle &handleOf(PlatformFile file) { return handles.at(static_cast<size_t>(file)); }

}  // namespace

void resetFuzzWorld() {
  world = FuzzWorld();
  handles.clear();
  std::memset(&generatorConfig, 0, sizeof generatorConfig);
  std::memset(&reportStyle, 0, sizeof reportStyle);
  std::memset(&playerRecord, 0, sizeof playerRecord);
}

void platformStart() {}

unsigned consoleSetColour(unsigned char colour) {
  if (faultNow(false, false)) return world.faultError;
  noteOutput(true);
  world.console.push_back(colourEvent + colour);
  return 0;
}

unsigned consoleWrite(const unsigned char *bytes, unsigned length) {
  if (faultNow(false, false)) return world.faultError;
  noteOutput(true);
  world.console.insert(world.console.end(), bytes, bytes + length);
  return 0;
}

unsigned consoleLineEnd() {
  if (faultNow(false, false)) return world.faultError;
  noteOutput(true);
  world.console.push_back(lineEndEvent);
  return 0;
}

bool breakRequested() { return world.breakFlag; }
bool breakKeyShown() { return false; }
void flushKeyboard() {}

bool lineFeedEndsLine() { return world.lineFeedEndsLine; }

void noticeMissingFile(const unsigned char *, unsigned, const unsigned char *, unsigned) {}

unsigned fileOpenRead(const unsigned char *path, unsigned length, bool, PlatformFile *file) {
  world.guarded.push_back(nameOf(path, length));
  if (faultNow(false, true)) {
    world.faultedPath = nameOf(path, length);
    return world.faultError;
  }
  return openFile(path, length, modeRead, file);
}

unsigned fileOpenReadWrite(const unsigned char *path, unsigned length, bool, PlatformFile *file) {
  world.guarded.push_back(nameOf(path, length));
  if (faultNow(false, false)) return world.faultError;
  return openFile(path, length, modeReadWrite, file);
}

unsigned fileCreate(const unsigned char *path, unsigned length, PlatformFile *file) {
  if (faultNow(false, false)) return world.faultError;
  // A file the run reads is never replaced (the real platforms also take other spellings).
  const std::vector<std::string> &guarded = world.guarded;
  if (std::find(guarded.begin(), guarded.end(), nameOf(path, length)) != guarded.end())
    return errorAccessDenied;
  noteOutput(false);
  world.files[nameOf(path, length)].clear();
  return openFile(path, length, modeCreate, file);
}

unsigned fileRead(PlatformFile file, unsigned char *buffer, unsigned count, unsigned *got) {
  *got = 0;
  if (faultNow(false, false)) return world.faultError;
  Handle &h = handleOf(file);
  if (!h.open) return errorInvalidHandle;
  const std::string &data = world.files[h.name];
  size_t n = h.position < data.size() ? std::min<size_t>(count, data.size() - h.position) : 0;
  if (world.readChunk != 0 && h.mode == modeRead) n = std::min<size_t>(n, world.readChunk);
  std::memcpy(buffer, data.data() + h.position, n);
  h.position += n;
  *got = static_cast<unsigned>(n);
  return 0;
}

unsigned fileWrite(PlatformFile file, const unsigned char *buffer, unsigned count,
                   unsigned *written) {
  *written = 0;
  bool fail = faultNow(true, false);
  bool cut =
      world.faultHit && world.faultKind == shortWrite && world.operations - 1 == world.faultAt;
  if (fail) return world.faultError;
  Handle &h = handleOf(file);
  if (!h.open) return errorInvalidHandle;
  if (h.mode == modeReadWrite) ++world.readWriteFileWrites;
  if (!cut) noteOutput(false);
  unsigned stored = cut ? count / 2 : count;
  world.files[h.name].append(reinterpret_cast<const char *>(buffer), stored);
  *written = stored;
  return 0;
}

unsigned fileSize(PlatformFile file, unsigned long *size) {
  if (faultNow(false, false)) return world.faultError;
  Handle &h = handleOf(file);
  if (!h.open) return errorInvalidHandle;
  *size = world.files[h.name].size();
  return 0;
}

unsigned fileClose(PlatformFile file) {
  if (faultNow(false, false)) return world.faultError;
  Handle &h = handleOf(file);
  if (!h.open) return errorInvalidHandle;
  h.open = false;
  if (h.mode == modeCreate) world.closedReports.push_back({h.name, world.files[h.name]});
  return 0;
}

void clockRead(ClockReading *reading) { *reading = ClockReading{9, 7, 1996, 3, 5}; }

unsigned stdoutWriteLine(const unsigned char *bytes, unsigned length) {
  world.standardOutput.append(reinterpret_cast<const char *>(bytes), length);
  return 0;
}

void programEnd(unsigned char status) { throw RunEnded{status}; }
