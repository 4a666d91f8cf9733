// Draws the VGA's glyphs from an outline font made dot for dot after the VGA's own
// letters: FreeType rasterises each code page 437 character at 16 pixels without
// antialiasing, and the first eight columns of each make its glyph.
#include "outline_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

// The character each code page 437 byte shows, as a Unicode code point; 0 and FFh
// (no-break space) show nothing.
static const unsigned short codePage437[] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x0000,
};
static_assert(sizeof codePage437 / sizeof codePage437[0] == 256, "one a byte");

// Eleven of the VGA's letters for bytes E0h-EEh are not the Greek letters their code
// points name: Debian's fonts-pc holds the pack's 'Plus' fonts, whose Greek block was
// drawn after ROMs of Greek cards (int10h.org's font list says so), and which keep the
// VGA's own shapes of these bytes at the code points below. A font with the code page 437
// set alone has them at the Greek code points of codePage437, which serve then.
static const struct {
  unsigned char character;
  unsigned short codePoint;
} vgaShapes[] = {
    {0xE0, 0x0251}, {0xE2, 0x1D26}, {0xE3, 0x1D28}, {0xE4, 0x2211}, {0xE5, 0x01A1}, {0xE7, 0x1D1B},
    {0xE8, 0x0278}, {0xE9, 0x03F4}, {0xEA, 0x2126}, {0xED, 0x2205}, {0xEE, 0x2208},
};

static FT_UInt glyphIndex(FT_Face face, int character) {
  for (const auto &shape : vgaShapes)
    if (shape.character == character) {
      FT_UInt index = FT_Get_Char_Index(face, shape.codePoint);
      if (index != 0) return index;
    }
  return FT_Get_Char_Index(face, codePage437[character]);
}

// Each glyph's bitmap stands on the baseline, the font's ascent below the cell's top;
// dots left of the cell or right of its eighth column are not the VGA's. Every
// character but the blank ones must show dots: FreeType draws a glyph whose data lies
// past the end of a cut file as empty, so an empty glyph means a damaged font.
static bool rasterise(FT_Face face, unsigned char *glyphs) {
  if (FT_Set_Pixel_Sizes(face, 0, 16) != 0) return false;
  int baseline = (int)((face->size->metrics.ascender + 32) >> 6);
  for (int character = 0; character < 256; character++) {
    unsigned codePoint = codePage437[character];
    if (codePoint == 0 || codePoint == 0x20) continue;
    FT_UInt index = glyphIndex(face, character);
    if (index == 0 ||
        FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
      return false;
    const FT_Bitmap &bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
    bool shown = false;
    for (unsigned row = 0; row < bitmap.rows; row++) {
      int line = baseline - face->glyph->bitmap_top + (int)row;
      if (line < 0 || line >= 16) continue;
      const unsigned char *bits = bitmap.buffer + (long)row * bitmap.pitch;
      for (unsigned column = 0; column < bitmap.width; column++) {
        int dot = face->glyph->bitmap_left + (int)column;
        if (dot < 0 || dot >= 8 || !(bits[column / 8] & (0x80 >> (column % 8)))) continue;
        glyphs[character * 16 + line] |= (unsigned char)(0x80 >> dot);
        shown = true;
      }
    }
    if (!shown) return false;
  }
  return true;
}

OutlineResult rasteriseOutlineFont(const unsigned char *bytes, unsigned long size,
                                   unsigned char *glyphs) {
  std::memset(glyphs, 0, 256 * 16);
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) return outlineNoMemory;
  FT_Face face;
  bool ok = FT_New_Memory_Face(library, bytes, (FT_Long)size, 0, &face) == 0;
  if (ok) {
    ok = rasterise(face, glyphs);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  if (ok) return outlineDrawn;
  std::memset(glyphs, 0, 256 * 16);
  return outlineNotAFont;
}
