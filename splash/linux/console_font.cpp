// Reads the 8 x 16 code page 437 glyphs of a Linux console font (PSF version 1 or 2,
// usually gzipped; zlib reads both forms) for the emulated VGA's character generator.
#include <zlib.h>

#include <cstring>

#include "console_font.h"

bool loadConsoleFont(const char *path, unsigned char *glyphs) {
  gzFile file = gzopen(path, "rb");
  if (!file) return false;
  unsigned char header[32];
  bool ok = false;
  int got = gzread(file, header, 4);
  if (got == 4 && header[0] == 0x36 && header[1] == 0x04) {
    // PSF 1: magic 36h 04h, mode, bytes per glyph; 256 glyphs (512 with mode bit 0).
    ok = header[3] == 16 && gzread(file, glyphs, 256 * 16) == 256 * 16;
  } else if (got == 4 && header[0] == 0x72 && header[1] == 0xB5 && header[2] == 0x4A &&
             header[3] == 0x86) {
    // PSF 2: little-endian words for version, header size, flags, glyph count, bytes
    // per glyph, height and width after the magic.
    if (gzread(file, header + 4, 28) == 28) {
      auto word = [&](int at) {
        return (unsigned)header[at] | (unsigned)header[at + 1] << 8 |
               (unsigned)header[at + 2] << 16 | (unsigned)header[at + 3] << 24;
      };
      unsigned headerSize = word(8), count = word(16), bytes = word(20);
      unsigned height = word(24), width = word(28);
      ok = count >= 256 && bytes == 16 && height == 16 && width == 8 && headerSize >= 32 &&
           gzseek(file, (z_off_t)headerSize, SEEK_SET) == (z_off_t)headerSize &&
           gzread(file, glyphs, 256 * 16) == 256 * 16;
    }
  }
  gzclose(file);
  if (!ok) std::memset(glyphs, 0, 256 * 16);
  return ok;
}
