// The VGA's glyphs drawn from an outline font of its letters held in memory.
#ifndef SPLASH_OUTLINE_FONT_H
#define SPLASH_OUTLINE_FONT_H

enum OutlineResult { outlineDrawn, outlineNoMemory, outlineNotAFont };

// The code page 437 characters rasterised at 16 pixels without antialiasing, their first
// eight columns, into 256 glyphs of 16 lines. outlineNotAFont when the bytes are no such
// font or lack a character, as a cut file does.
OutlineResult rasteriseOutlineFont(const unsigned char *bytes, unsigned long size,
                                   unsigned char *glyphs);

#endif
