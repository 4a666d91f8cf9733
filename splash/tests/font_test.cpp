// The character generator's font: the VGA's letters from the outline font, the console
// font where that is missing, and a one-line message naming the file when a font file
// is there but cannot serve.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "console_font.h"

namespace {

const char outlineFont[] = "/usr/share/fonts/pc/Px_IBM_VGA9.ttf";
const char consoleFont[] = "/usr/share/consolefonts/default8x16.psf.gz";

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string writeFile(const std::string &name, const std::string &bytes) {
  std::string path = ::testing::TempDir() + "splash_font_" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A glyph drawn as text, one string a line, '#' for a dot.
std::string glyphLine(const unsigned char *glyphs, int character, int line) {
  std::string text;
  for (int dot = 7; dot >= 0; dot--) text += glyphs[character * 16 + line] >> dot & 1 ? '#' : '.';
  return text;
}

TEST(Font, OutlineFontGivesTheVgaLetters) {
  unsigned char glyphs[256 * 16];
  ASSERT_EQ(loadOutlineFont(outlineFont, glyphs), fontRead);
  // The VGA's zero has a dot inside, its hyphen is seven dots wide starting at the left,
  // and the letters stand on line 11 of 16: the font's ascent from the cell's top.
  struct {
    int character, line;
    const char *dots;
  } cases[] = {
      {'0', 1, "........"},  {'0', 2, "..####.."},   {'0', 6, "##.##.##"},  {'0', 11, "..####.."},
      {'0', 12, "........"}, {'-', 7, "#######."},   {'A', 2, "...#...."},  {'A', 11, "##...##."},
      {0xDB, 0, "########"}, {0xDB, 15, "########"}, {0xDC, 6, "........"}, {0xDC, 7, "########"},
      {0xDD, 9, "####...."}, {0xC4, 7, "########"},  {0x01, 2, ".######."}, {0x20, 8, "........"},
      {0x00, 8, "........"}, {0xFF, 8, "........"},
  };
  for (auto &c : cases)
    EXPECT_EQ(glyphLine(glyphs, c.character, c.line), c.dots)
        << "character " << std::hex << c.character << std::dec << ", line " << c.line;
}

// The VGA's own shapes of the bytes whose code page 437 names are Greek letters, 16 lines
// each, as the VGA's 8x16 character set has them (and DOSBox draws them; the DOSBox
// picture tests compare all 256 glyphs): the outline font's Greek letters of the same
// names differ in these eleven.
TEST(Font, OutlineFontGivesTheVgasShapesOfTheGreekBytes) {
  unsigned char glyphs[256 * 16];
  ASSERT_EQ(loadOutlineFont(outlineFont, glyphs), fontRead);
  const struct {
    int character;
    unsigned char lines[16];
  } vga[] = {
      {0xE0, {0, 0, 0, 0, 0, 0x76, 0xDC, 0xD8, 0xD8, 0xD8, 0xDC, 0x76, 0, 0, 0, 0}},
      {0xE2, {0, 0, 0xFE, 0xC6, 0xC6, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0}},
      {0xE3, {0, 0, 0, 0, 0xFE, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0x6C, 0, 0, 0, 0}},
      {0xE4, {0, 0, 0, 0xFE, 0xC6, 0x60, 0x30, 0x18, 0x30, 0x60, 0xC6, 0xFE, 0, 0, 0, 0}},
      {0xE5, {0, 0, 0, 0, 0, 0x7E, 0xD8, 0xD8, 0xD8, 0xD8, 0xD8, 0x70, 0, 0, 0, 0}},
      {0xE7, {0, 0, 0, 0, 0x76, 0xDC, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0, 0, 0, 0}},
      {0xE8, {0, 0, 0, 0x7E, 0x18, 0x3C, 0x66, 0x66, 0x66, 0x3C, 0x18, 0x7E, 0, 0, 0, 0}},
      {0xE9, {0, 0, 0, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0x6C, 0x38, 0, 0, 0, 0}},
      {0xEA, {0, 0, 0x38, 0x6C, 0xC6, 0xC6, 0xC6, 0x6C, 0x6C, 0x6C, 0x6C, 0xEE, 0, 0, 0, 0}},
      {0xED, {0, 0, 0, 0x03, 0x06, 0x7E, 0xDB, 0xDB, 0xF3, 0x7E, 0x60, 0xC0, 0, 0, 0, 0}},
      {0xEE, {0, 0, 0x1C, 0x30, 0x60, 0x60, 0x7C, 0x60, 0x60, 0x60, 0x30, 0x1C, 0, 0, 0, 0}},
  };
  for (auto &glyph : vga)
    for (int line = 0; line < 16; line++) {
      unsigned char want[256 * 16] = {};
      want[glyph.character * 16 + line] = glyph.lines[line];
      EXPECT_EQ(glyphLine(glyphs, glyph.character, line), glyphLine(want, glyph.character, line))
          << "character " << std::hex << glyph.character << std::dec << ", line " << line;
    }
}

TEST(Font, ConsoleFontHasTheBlockGlyphsInCodePageOrder) {
  unsigned char glyphs[256 * 16];
  ASSERT_EQ(loadConsoleFont(consoleFont, glyphs), fontRead);
  for (int line = 0; line < 16; line++) {
    EXPECT_EQ(glyphs[0xDB * 16 + line], 0xFF) << "full block, line " << line;
    EXPECT_EQ(glyphs[0xDC * 16 + line], line >= 7 ? 0xFF : 0x00) << "lower half, line " << line;
    EXPECT_EQ(glyphs[0xDD * 16 + line], 0xF0) << "left half, line " << line;
    EXPECT_EQ(glyphs[0x20 * 16 + line], 0x00) << "space, line " << line;
  }
}

// Which font loadFont takes from which files, and what it tells the user otherwise.
TEST(Font, ChoiceAndMessages) {
  std::string ttf = readFile(outlineFont), psf = readFile(consoleFont);
  ASSERT_GT(ttf.size(), 10000u);
  ASSERT_GT(psf.size(), 1000u);
  const std::string missing = ::testing::TempDir() + "splash_font_missing/none";
  const std::string text = writeFile("text", "plain text, not a font\n");
  const std::string ttfCut = writeFile("cut.ttf", ttf.substr(0, ttf.size() / 3));
  const std::string psfCut = writeFile("cut.psf.gz", psf.substr(0, psf.size() / 2));
  // A PSF 1 header for 8x16 glyphs with only 100 bytes of them.
  const std::string psfShort =
      writeFile("short.psf", std::string("\x36\x04\x00\x10", 4) + std::string(100, '\x7E'));
  // The same font with its file filled up to the size limit, and one byte past it.
  const std::string psfGlyphs = std::string("\x36\x04\x00\x10", 4) + std::string(4096, '\x7E');
  const std::string psfAtLimit =
      writeFile("limit.psf", psfGlyphs + std::string(fontFileLimit - psfGlyphs.size(), '\0'));
  const std::string psfOver =
      writeFile("over.psf", psfGlyphs + std::string(fontFileLimit + 1 - psfGlyphs.size(), '\0'));
  const std::string empty = writeFile("empty", "");
  const std::string directory = ::testing::TempDir() + "splash_font_directory";
  mkdir(directory.c_str(), 0755);
  struct {
    const char *name;
    std::string outline, console;
    bool read;
    char zeroLine6;  // '0', line 6: the VGA's dotted zero "##.##.##" or the console's
    std::string message;
  } cases[] = {
      {"both there: the VGA's letters", outlineFont, consoleFont, true, 'V', ""},
      {"outline missing: the console font", missing, consoleFont, true, 'C', ""},
      {"both missing", missing, missing, false, 0,
       "no font: neither " + missing + " nor " + missing +
           " is there; install the Debian package fonts-pc or console-data"},
      {"outline not a font", text, consoleFont, false, 0,
       "cannot read the font file " + text + ": it is damaged or not a font of this kind"},
      {"outline cut short", ttfCut, consoleFont, false, 0,
       "cannot read the font file " + ttfCut + ": it is damaged or not a font of this kind"},
      {"outline empty", empty, consoleFont, false, 0,
       "cannot read the font file " + empty + ": it is damaged or not a font of this kind"},
      {"outline a directory", directory, consoleFont, false, 0,
       "cannot read the font file " + directory + ": Is a directory"},
      {"console not a font", missing, text, false, 0,
       "cannot read the font file " + text + ": it is damaged or not a font of this kind"},
      {"console gzip cut short", missing, psfCut, false, 0,
       "cannot read the font file " + psfCut + ": it is damaged or not a font of this kind"},
      {"console glyphs cut short", missing, psfShort, false, 0,
       "cannot read the font file " + psfShort + ": it is damaged or not a font of this kind"},
      {"console a directory", missing, directory, false, 0,
       "cannot read the font file " + directory + ": Is a directory"},
      {"console at the size limit", missing, psfAtLimit, true, 0, ""},
      {"console past the size limit", missing, psfOver, false, 0,
       "cannot read the font file " + psfOver +
           ": it is larger than 1 MiB, too large for a font of this kind"},
      {"outline past the size limit", psfOver, consoleFont, false, 0,
       "cannot read the font file " + psfOver +
           ": it is larger than 1 MiB, too large for a font of this kind"},
  };
  for (auto &c : cases) {
    unsigned char glyphs[256 * 16];
    std::string problem;
    EXPECT_EQ(loadFont(c.outline.c_str(), c.console.c_str(), glyphs, &problem), c.read) << c.name;
    EXPECT_EQ(problem, c.message) << c.name;
    if (c.zeroLine6) {
      EXPECT_EQ(glyphLine(glyphs, '0', 6), c.zeroLine6 == 'V' ? "##.##.##" : "##.####.") << c.name;
    }
  }
  for (const std::string &path : {text, ttfCut, psfCut, psfShort, psfAtLimit, psfOver, empty})
    std::remove(path.c_str());
  rmdir(directory.c_str());
}

}  // namespace
