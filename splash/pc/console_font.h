// The character generator's glyphs: 256 characters of 16 lines, one byte a line with
// the leftmost dot in bit 7, read at start from a font file of the system.
#ifndef SPLASH_CONSOLE_FONT_H
#define SPLASH_CONSOLE_FONT_H

#include <string>

enum FontResult { fontRead, fontMissing, fontUnreadable, fontDamaged };

// An 8x16 PSF console font (version 1 or 2, gzipped or not).
FontResult loadConsoleFont(const char *path, unsigned char *glyphs);
// An outline font of the VGA's letters (see outline_font.h).
FontResult loadOutlineFont(const char *path, unsigned char *glyphs);
// The outline font, or the console font where it is missing. False with a one-line
// message for the user when neither can be had.
bool loadFont(const char *outlinePath, const char *consolePath, unsigned char *glyphs,
              std::string *problem);

#endif
