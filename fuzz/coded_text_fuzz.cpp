// Fuzz target: the colour-code expansion in every style, with and without padding, into
// exactly the room it asks for, and writeCodedToConsole, against the reference colour-code
// rules.
// Input: one byte of settings (below), then the text.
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

// Settings byte: bits 0-2 the style (values 6 and 7 wrap to 0 and 1), bit 3 padForCodes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 256) return 0;
  int style = (data[0] & 7) % 6;
  bool pad = (data[0] >> 3) & 1;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  Text t;
  t.length = static_cast<unsigned>(text.size());
  for (size_t i = 0; i < text.size(); ++i) t.bytes[i] = static_cast<unsigned char>(text[i]);

  resetFuzzWorld();
  useStyle(style);
  // A heap block of exactly that size: AddressSanitizer stops any byte written past it.
  unsigned room = expandedRoom(t.length);
  std::unique_ptr<unsigned char[]> out(new unsigned char[room]);
  unsigned char *end = expandCodes(t.bytes, t.length, pad, out.get());
  std::string got(reinterpret_cast<const char *>(out.get()), static_cast<size_t>(end - out.get()));
  if (got != referenceCodedReport(text, referenceStyle(style), pad))
    fail("expandCodes differs from the reference");
  try {
    writeCodedToConsole(&t);
  } catch (RunEnded &) {
    fail("the run ended");
  }
  if (world.console != referenceCodedConsole(text))
    fail("writeCodedToConsole differs from the reference");
  return 0;
}
