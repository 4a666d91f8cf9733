// Fuzz target: the colour-code expansion in every style, with and without padding, for the
// sysop's text and a caller's, and a caller's field of the row, each into exactly the room
// it asks for; the vector test of callers' bytes; and writeCodedToConsole; against the
// reference rules.
// Input: one byte of settings (below), then the text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz_platform.h"
#include "reference.h"
#include "styles.h"
#include "text.h"
#include "transcript.h"

namespace {

[[noreturn]] void fail(const char *what) {
  __builtin_fprintf(stderr, "coded text: %s\n", what);
  abort();
}

void useStyle(int style) {
  switch (style) {
    case 0:
      useAnsiStyle();
      break;
    case 1:
      useAsciiStyle();
      break;
    case 2:
      useAvatarStyle();
      break;
    case 3:
      useMaximusStyle();
      break;
    case 4:
      usePcboardStyle();
      break;
    default:
      useWildcatStyle();
      break;
  }
}

}  // namespace

// Settings byte: bits 0-2 the style (values 6 and 7 wrap to 0 and 1), bit 3 padForCodes,
// bits 4-7 the colour a caller's text begins in (0: the sysop's own text).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 256) return 0;
  int style = (data[0] & 7) % 6;
  bool pad = (data[0] >> 3) & 1;
  unsigned char callersColour = data[0] >> 4;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  Text t;
  t.length = static_cast<unsigned>(text.size());
  for (size_t i = 0; i < text.size(); ++i) t.bytes[i] = static_cast<unsigned char>(text[i]);

  resetFuzzWorld();
  useStyle(style);
  // A heap block of exactly that size: AddressSanitizer stops any byte written past it.
  unsigned room = expandedRoom(t.length, callersColour != 0);
  std::unique_ptr<unsigned char[]> out(new unsigned char[room]);
  unsigned char *end = expandCodes(t.bytes, t.length, pad, callersColour, out.get());
  std::string got(reinterpret_cast<const char *>(out.get()), static_cast<size_t>(end - out.get()));
  if (got != referenceCodedReport(text, referenceStyle(style), pad, callersColour))
    fail("expandCodes differs from the reference");
  // The text as a caller's field of the row, in the colour given or white.
  unsigned char colour = callersColour != 0 ? callersColour : 15;
  std::unique_ptr<unsigned char[]> field(new unsigned char[shownRoom(t.length)]);
  end = putShownBytes(t.bytes, t.length, colour, field.get());
  got.assign(reinterpret_cast<const char *>(field.get()), static_cast<size_t>(end - field.get()));
  std::string want = referenceShown(text, referenceStyle(style), colour);
  if (got != want) fail("putShownBytes differs from the reference");
  // Every 16 bytes of the text: the vector test marks exactly the bytes the rule changes,
  // and } and ~, which it leaves to the rule.
  for (size_t at = 0; at + sizeof(ByteVector) <= text.size(); ++at) {
    ByteVector bytes, changes;
    __builtin_memcpy(&bytes, text.data() + at, sizeof bytes);
    callersChanges(&bytes, &changes);
    unsigned char lanes[sizeof(ByteVector)];
    __builtin_memcpy(lanes, &changes, sizeof lanes);
    for (size_t k = 0; k < sizeof lanes; ++k) {
      unsigned char b = static_cast<unsigned char>(text[at + k]);
      bool marked = b < 0x20 || b == 0x7f || b == '@' || b == '|' || b == '}' || b == '~';
      if (lanes[k] != (marked ? 0xFF : 0)) fail("the vector test is wrong");
    }
  }
  try {
    writeCodedToConsole(&t);
  } catch (RunEnded &) {
    fail("the run ended");
  }
  if (world.console != referenceCodedConsole(text))
    fail("writeCodedToConsole differs from the reference");
  return 0;
}
