// The character generator's glyphs, read from a Linux console font file.
#ifndef SPLASH_CONSOLE_FONT_H
#define SPLASH_CONSOLE_FONT_H

// Reads an 8x16 PSF console font (gzipped or not) into 256 x 16 bytes, one bit a dot
// with the leftmost dot in bit 7. False if the file is missing or not such a font.
bool loadConsoleFont(const char *path, unsigned char *glyphs);

#endif
