// The recording platform behind the logic tests (see fake_platform.h).
#include "fake_platform.h"

#include <cstdio>
#include <stdexcept>

#include "platform.h"

FakePlatform fake;

static void record(const char *format, unsigned a = 0, unsigned b = 0, unsigned c = 0) {
  char line[64];
  // The format names as many of the three values as it shows; C ignores the rest.
  // cppcheck-suppress wrongPrintfScanfArgNum
  std::snprintf(line, sizeof line, format, a, b, c);
  fake.calls.push_back(line);
}

void resetFake() {
  fake = FakePlatform();
  fake.retracePattern = "0110";
  fake.activeDisplay = 0x08;
  fake.videoMode = 3;
  fake.text.assign(32768, 0);
  for (size_t i = 0; i < fake.text.size(); i += 2) {
    fake.text[i] = 0x20;
    fake.text[i + 1] = 0x07;
  }
}

int runFlow() {
  try {
    runSplash();
  } catch (const ProgramEnded &end) {
    return end.status;
  }
  throw std::logic_error("runSplash returned");
}

static void storeKey(unsigned short keystroke) {
  if (fake.buffer.size() < 15) fake.buffer.push_back(keystroke);
}

// Moves the keystrokes due by now into the buffer.
static void deliverKeys() {
  while (!fake.schedule.empty()) {
    const ScheduledKey key = fake.schedule.front();
    if (fake.frames < key.atFrame) return;
    fake.schedule.pop_front();
    if (key.isBreak) {
      fake.buffer.clear();
      fake.buffer.push_back(0x0000);
      if (fake.breakFlag) *fake.breakFlag = 1;
    } else {
      storeKey(key.keystroke);
    }
  }
}

static void retraceBitChanges(bool value) {
  if (value && !fake.retraceBit) fake.frames++;
  fake.retraceBit = value;
}

bool biosActiveDisplay(unsigned char *code) {
  record("activeDisplay");
  if (fake.activeDisplay < 0) return false;
  *code = (unsigned char)fake.activeDisplay;
  return true;
}

unsigned char biosVideoMode() {
  record("videoMode");
  return fake.videoMode;
}

void biosSetTextMode3() {
  record("mode3");
  fake.videoMode = 3;
  for (size_t i = 0; i < fake.text.size(); i += 2) {
    fake.text[i] = 0x20;
    fake.text[i + 1] = 0x07;
  }
  fake.cursorRow = 0;
  fake.cursorColumn = 0;
}

void biosSetCursorShape(unsigned short shape) { record("cursorShape %04X", shape); }

unsigned char biosAttributeUnderCursor() {
  record("attributeUnderCursor");
  return fake.text[(fake.cursorRow * 80u + fake.cursorColumn) * 2 + 1];
}

void biosWriteCharAttr(unsigned char character, unsigned char attribute) {
  record("writeCharAttr %02X %02X", character, attribute);
  unsigned cell = (fake.cursorRow * 80u + fake.cursorColumn) * 2;
  fake.text[cell] = character;
  fake.text[cell + 1] = attribute;
}

void biosGetCursor(unsigned char *row, unsigned char *column) {
  record("getCursor");
  *row = fake.cursorRow;
  *column = fake.cursorColumn;
}

void biosSetCursor(unsigned char row, unsigned char column) {
  record("setCursor %u %u", row, column);
  fake.cursorRow = row;
  fake.cursorColumn = column;
}

void biosTeletype(unsigned char character) {
  record("teletype %02X", character);
  if (character == 0x0D) {
    fake.cursorColumn = 0;
  } else if (character == 0x0A) {
    fake.cursorRow++;
  } else {
    fake.text[(fake.cursorRow * 80u + fake.cursorColumn++) * 2] = character;
  }
}

void textBufferFill(unsigned offset, unsigned char value, unsigned count) {
  record("fill %u %02X %u", offset, value, count);
  for (unsigned i = 0; i < count; i++) fake.text.at(offset + i) = value;
}

void textBufferCopy(unsigned offset, const unsigned char *bytes, unsigned count) {
  record("copy %u %u", offset, count);
  for (unsigned i = 0; i < count; i++) fake.text.at(offset + i) = bytes[i];
}

void crtcWrite(unsigned char index, unsigned char value) { record("crtc %02X %02X", index, value); }

bool inVerticalRetrace() {
  bool answer = fake.retracePattern[fake.retraceIndex++ % fake.retracePattern.size()] == '1';
  retraceBitChanges(answer);
  fake.nearChange = false;
  record("retrace %u", answer);
  return answer;
}

// An empty buffer: the check lasts until a key comes or just before the bit's next
// change. (The script of retrace answers goes on where it stopped.)
bool biosKeyCheck(unsigned short *keystroke) {
  deliverKeys();
  if (fake.buffer.empty()) {
    if (fake.nearChange) retraceBitChanges(!fake.retraceBit);
    fake.nearChange = true;
    deliverKeys();
  }
  if (fake.buffer.empty()) {
    record("keyCheck -");
    if (fake.frames > 100000) throw std::runtime_error("no key ever arrives");
    return false;
  }
  *keystroke = fake.buffer.front();
  record("keyCheck %04X", *keystroke);
  return true;
}

unsigned short biosKeyRead() {
  deliverKeys();
  if (fake.buffer.empty()) throw std::runtime_error("key read on an empty buffer would block");
  unsigned short keystroke = fake.buffer.front();
  fake.buffer.pop_front();
  record("keyRead %04X", keystroke);
  return keystroke;
}

void installBreakHandler(volatile unsigned char *flag) {
  record("installBreak");
  fake.breakFlag = flag;
}

void restoreBreakHandler() {
  record("restoreBreak");
  fake.breakFlag = nullptr;
}

void programEnd(unsigned char status) {
  record("end %u", status);
  throw ProgramEnded{status};
}
