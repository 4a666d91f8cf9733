// The character generator's glyphs: 256 characters of 16 lines, one byte a line with
// the leftmost dot in bit 7, read at start from a font file of the system.
#ifndef SPLASH_CONSOLE_FONT_H
#define SPLASH_CONSOLE_FONT_H

#include <string>

enum FontResult { fontRead, fontMissing, fontUnreadable, fontDamaged, fontTooLarge };

// The largest font file read. The VGA's outline font is 71 KB and the console font 2 KB
// packed; 1 MiB leaves room for any later edition of either, while an endless file
// (/dev/zero) or a huge one where a font should be is refused after that much, without
// filling a small machine's memory.
const unsigned long fontFileLimit = 1024 * 1024;

// An 8x16 PSF console font (version 1 or 2, gzipped or not).
FontResult loadConsoleFont(const char *path, unsigned char *glyphs);
// An outline font of the VGA's letters (see outline_font.h).
FontResult loadOutlineFont(const char *path, unsigned char *glyphs);
// The outline font, or the console font where it is missing. False with a one-line
// message for the user when neither can be had.
bool loadFont(const char *outlinePath, const char *consolePath, unsigned char *glyphs,
              std::string *problem);

#endif
