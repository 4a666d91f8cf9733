// The in-memory platform behind the unit tests (see fake_platform.h).
#include "fake_platform.h"

#include <cstring>
#include <vector>

#include "config.h"
#include "platform.h"
#include "playerfile.h"
#include "styles.h"

FakeWorld fake;

namespace {
struct OpenFile {
  std::string name;
  size_t position = 0;
  bool open = false;
};
std::vector<OpenFile> handles;

unsigned openFile(const unsigned char *path, unsigned length, PlatformFile *file) {
  std::string name(reinterpret_cast<const char *>(path), length);
  if (fake.files.count(name) == 0) return errorFileNotFound;
  handles.push_back({name, 0, true});
  *file = static_cast<PlatformFile>(handles.size() - 1);
  return 0;
}
}  // namespace

void resetWorld() {
  fake = FakeWorld();
  handles.clear();
  std::memset(&generatorConfig, 0, sizeof generatorConfig);
  std::memset(&reportStyle, 0, sizeof reportStyle);
  std::memset(&playerRecord, 0, sizeof playerRecord);
}

void platformStart() {}

unsigned consoleSetColour(unsigned char colour) {
  fake.console += "[" + std::to_string(colour) + "]";
  return 0;
}

unsigned consoleWrite(const unsigned char *bytes, unsigned length) {
  fake.console.append(reinterpret_cast<const char *>(bytes), length);
  return 0;
}

unsigned consoleLineEnd() {
  size_t start = fake.console.rfind('\n');
  start = start == std::string::npos ? 0 : start + 1;
  fake.operations.push_back("line " + fake.console.substr(start));
  fake.console += "\n";
  return 0;
}

bool breakRequested() { return fake.breakFlag; }
bool breakKeyShown() { return false; }
void flushKeyboard() {}

bool lineFeedEndsLine() { return fake.lineFeedEndsLine; }

void noticeMissingFile(const unsigned char *words, unsigned wordsLength, const unsigned char *path,
                       unsigned pathLength) {
  fake.operations.push_back("notice " +
                            std::string(reinterpret_cast<const char *>(words), wordsLength) + ": " +
                            std::string(reinterpret_cast<const char *>(path), pathLength));
}

unsigned fileOpenRead(const unsigned char *path, unsigned length, bool, PlatformFile *file) {
  return openFile(path, length, file);
}

unsigned fileOpenReadWrite(const unsigned char *path, unsigned length, bool, PlatformFile *file) {
  return openFile(path, length, file);
}

unsigned fileCreate(const unsigned char *path, unsigned length, PlatformFile *file) {
  fake.files[std::string(reinterpret_cast<const char *>(path), length)].clear();
  return openFile(path, length, file);
}

unsigned fileRead(PlatformFile file, unsigned char *buffer, unsigned count, unsigned *got) {
  fake.operations.push_back("read " + handles.at(file).name);
  OpenFile &h = handles.at(file);
  const std::string &data = fake.files[h.name];
  size_t n = h.position < data.size() ? std::min<size_t>(count, data.size() - h.position) : 0;
  std::memcpy(buffer, data.data() + h.position, n);
  h.position += n;
  *got = static_cast<unsigned>(n);
  return 0;
}

unsigned fileWrite(PlatformFile file, const unsigned char *buffer, unsigned count,
                   unsigned *written) {
  fake.files[handles.at(file).name].append(reinterpret_cast<const char *>(buffer), count);
  fake.operations.push_back("write " + handles.at(file).name + " " + std::to_string(count));
  *written = count;
  return 0;
}

unsigned fileSize(PlatformFile file, unsigned long *size) {
  *size = fake.files[handles.at(file).name].size();
  fake.operations.push_back("size " + handles.at(file).name);
  return 0;
}

unsigned fileClose(PlatformFile file) {
  if (!handles.at(file).open) return errorInvalidHandle;
  fake.operations.push_back("close " + handles.at(file).name);
  handles.at(file).open = false;
  return 0;
}

void clockRead(ClockReading *reading) { *reading = ClockReading{9, 7, 1996, 3, 5}; }

unsigned stdoutWriteLine(const unsigned char *bytes, unsigned length) {
  fake.standardOutput.append(reinterpret_cast<const char *>(bytes), length);
  return 0;
}

void programEnd(unsigned char status) { throw ProgramEnded{status}; }
