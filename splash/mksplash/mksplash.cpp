// mksplash PAGE PROGRAM NEWPROGRAM: a copy of a built splash (Linux, Windows or DOS)
// that shows PAGE. The page file loses its SAUCE record, then an 80-column .BIN is taken
// row for row and an .ANS is played on an 80 x 25 screen as ANSI.SYS shows it; PROGRAM
// is searched for its one page block (the header embed_page.cmake writes) and copied
// with the new cells in it, through a file beside NEWPROGRAM that takes its name only
// once it is whole. Any failure is one line on standard error and status 1.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

const int columns = 80, rows = 25, pageBytes = columns * rows * 2;
const unsigned char blankAttribute = 0x07;
// The marker of the page block in a built splash; the page's size (4000) and its
// complement follow it. Kept apart from the size here, so that this program holds no
// page header of its own to be taken for a splash.
const unsigned char pageMarker[16] = {0xFE, 'S', 'P', 'L', 'A', 'S', 'H', 'P',
                                      'A',  'G', 'E', '8', '0', 'x', '2', '5'};
const size_t headerBytes = sizeof pageMarker + 4;

static void fail(const std::string &message) {
  std::fprintf(stderr, "mksplash: %s\n", message.c_str());
  std::exit(1);
}

static Bytes readWhole(const char *path) {
  std::FILE *file = std::fopen(path, "rb");
  if (!file) fail(std::string("cannot read ") + path + ": " + std::strerror(errno));
  Bytes bytes;
  unsigned char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0)
    bytes.insert(bytes.end(), block, block + got);
  bool failed = std::ferror(file) != 0;
  int error = errno;
  std::fclose(file);
  if (failed) fail(std::string("cannot read ") + path + ": " + std::strerror(error));
  return bytes;
}

// The SAUCE record (128 bytes at the end, "SAUCE00"), its comment block ("COMNT" and 64
// bytes a line) and the end-of-file mark before them are not part of the picture.
// Returns the record's data type and file type, or 0 and 0 without one.
static void dropSauce(Bytes *file, int *dataType, int *fileType) {
  *dataType = *fileType = 0;
  size_t size = file->size();
  if (size < 128 || std::memcmp(file->data() + size - 128, "SAUCE00", 7) != 0) return;
  const unsigned char *sauce = file->data() + size - 128;
  *dataType = sauce[94];
  *fileType = sauce[95];
  size_t comments = 5 + 64 * (size_t)sauce[104];
  size -= 128;
  if (sauce[104] > 0 && size >= comments &&
      std::memcmp(file->data() + size - comments, "COMNT", 5) == 0)
    size -= comments;
  if (size > 0 && (*file)[size - 1] == 0x1A) size--;
  file->resize(size);
}

static bool endsWith(const std::string &name, const char *end) {
  size_t length = std::strlen(end);
  if (name.size() < length) return false;
  for (size_t i = 0; i < length; i++)
    if (std::tolower((unsigned char)name[name.size() - length + i]) != end[i]) return false;
  return true;
}

// The screen an ANSI player draws on: 80 columns, rows without end below (only the
// first 25 are kept), the cursor and its saved place, the current attribute.
struct Player {
  unsigned char *page;
  int row, column, savedRow, savedColumn;
  unsigned char attribute;
};

static void putCell(Player &p, int row, int column, unsigned char character,
                    unsigned char attribute) {
  if (row < rows) {
    p.page[(row * columns + column) * 2] = character;
    p.page[(row * columns + column) * 2 + 1] = attribute;
  }
}

// Cells from (row, from) to (row, to - 1) blank in the current colours, as ANSI.SYS erases.
static void erase(Player &p, int row, int from, int to) {
  for (int column = from; column < to; column++) putCell(p, row, column, ' ', p.attribute);
}

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to the PC's.
const unsigned char pcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static void selectGraphics(Player &p, const int *values, int count) {
  for (int i = 0; i < count; i++) {
    int value = values[i];
    if (value == 0)
      p.attribute = blankAttribute;
    else if (value == 1)
      p.attribute |= 0x08;
    else if (value == 5)
      p.attribute |= 0x80;
    else if (value >= 30 && value <= 37)
      p.attribute = (unsigned char)((p.attribute & 0xF8) | pcColour[value - 30]);
    else if (value >= 40 && value <= 47)
      p.attribute = (unsigned char)((p.attribute & 0x8F) | pcColour[value - 40] << 4);
  }
}

// Plays the ANSI text: printable bytes at the cursor, which goes to the next row at once
// after the 80th column; CR, LF, tab stops every 8 columns; CSI sequences for colours (the
// attributes ANSI.SYS knows), cursor moves, saving and restoring the cursor and erasing.
// Anything else in a CSI is passed over. A SUB ends it.
static void playAnsi(const Bytes &text, unsigned char *page) {
  Player p = {page, 0, 0, 0, 0, blankAttribute};
  const int rowLimit = 10000;  // far below any page; keeps the arithmetic small
  for (size_t at = 0; at < text.size(); at++) {
    unsigned char byte = text[at];
    if (byte == 0x1A) break;
    if (byte == '\r') {
      p.column = 0;
    } else if (byte == '\n') {
      // A line feed alone starts the next row too, as files written on Unix want.
      p.column = 0;
      if (p.row < rowLimit) p.row++;
    } else if (byte == '\t') {
      p.column = std::min((p.column / 8 + 1) * 8, columns - 1);
    } else if (byte == 0x1B && at + 1 < text.size() && text[at + 1] == '[') {
      int values[16], count = 0, value = -1;
      at += 2;
      while (at < text.size() && (text[at] < 0x40 || text[at] > 0x7E)) {
        if (text[at] >= '0' && text[at] <= '9') {
          value = (value < 0 ? 0 : value) * 10 + (text[at] - '0');
          if (value > 9999) value = 9999;
        } else if (text[at] == ';') {
          if (count < 16) values[count++] = value < 0 ? 0 : value;
          value = -1;
        }
        at++;
      }
      if (at >= text.size()) break;
      if (value >= 0 || count > 0)
        if (count < 16) values[count++] = value < 0 ? 0 : value;
      int first = count > 0 && values[0] > 0 ? values[0] : 1;
      switch (text[at]) {
        case 'm':
          if (count == 0) values[count++] = 0;
          selectGraphics(p, values, count);
          break;
        case 'H':
        case 'f':
          p.row = std::min(first, rowLimit) - 1;
          p.column = std::min(count > 1 && values[1] > 0 ? values[1] : 1, columns) - 1;
          break;
        case 'A':
          p.row = std::max(p.row - first, 0);
          break;
        case 'B':
          p.row = std::min(p.row + first, rowLimit);
          break;
        case 'C':
          p.column = std::min(p.column + first, columns - 1);
          break;
        case 'D':
          p.column = std::max(p.column - first, 0);
          break;
        case 's':
          p.savedRow = p.row;
          p.savedColumn = p.column;
          break;
        case 'u':
          p.row = p.savedRow;
          p.column = p.savedColumn;
          break;
        case 'J': {
          int mode = count > 0 ? values[0] : 0;
          if (mode == 2) {
            for (int row = 0; row < rows; row++) erase(p, row, 0, columns);
            p.row = p.column = 0;
          } else if (mode == 0) {
            erase(p, p.row, p.column, columns);
            for (int row = p.row + 1; row < rows; row++) erase(p, row, 0, columns);
          } else if (mode == 1) {
            for (int row = 0; row < p.row && row < rows; row++) erase(p, row, 0, columns);
            erase(p, p.row, 0, p.column + 1);
          }
          break;
        }
        case 'K': {
          int mode = count > 0 ? values[0] : 0;
          if (mode == 0)
            erase(p, p.row, p.column, columns);
          else if (mode == 1)
            erase(p, p.row, 0, p.column + 1);
          else if (mode == 2)
            erase(p, p.row, 0, columns);
          break;
        }
        default:
          break;
      }
    } else {
      putCell(p, p.row, p.column, byte, p.attribute);
      if (++p.column == columns) {
        p.column = 0;
        if (p.row < rowLimit) p.row++;
      }
    }
  }
}

// The page's 4000 bytes from the file PAGE names, in text buffer layout.
static void readPage(const char *path, unsigned char *page) {
  for (int cell = 0; cell < columns * rows; cell++) {
    page[cell * 2] = ' ';
    page[cell * 2 + 1] = blankAttribute;
  }
  Bytes file = readWhole(path);
  int dataType, fileType;
  dropSauce(&file, &dataType, &fileType);
  bool binary = endsWith(path, ".bin") || (dataType == 5 && !endsWith(path, ".ans"));
  bool ansi = endsWith(path, ".ans") || (dataType == 1 && fileType == 1 && !binary);
  if (binary) {
    if (file.empty() || file.size() % (columns * 2) != 0)
      fail(std::string(path) + ": a .BIN page is 80 columns of 2 bytes, 160 bytes a row; " +
           std::to_string(file.size()) + " bytes is no whole number of rows");
    std::memcpy(page, file.data(), std::min(file.size(), (size_t)pageBytes));
  } else if (ansi) {
    playAnsi(file, page);
  } else {
    fail(std::string(path) +
         ": not a page splash can show: an 80-column .BIN screen or ANSI art (.ANS)");
  }
}

static unsigned word(const unsigned char *at) { return at[0] | at[1] << 8; }

// Where the page's cells start in a built splash: after the one page header in it.
static size_t findPage(const Bytes &program, const char *path) {
  size_t found = 0, count = 0;
  for (size_t at = 0; at + headerBytes + pageBytes <= program.size(); at++) {
    const unsigned char *header = program.data() + at;
    if (header[0] == pageMarker[0] && std::memcmp(header, pageMarker, sizeof pageMarker) == 0 &&
        word(header + 16) == pageBytes && word(header + 18) == (0xFFFF ^ pageBytes)) {
      found = at + headerBytes;
      count++;
    }
  }
  if (count != 1)
    fail(std::string(path) + (count == 0 ? ": not a splash program (it holds no page)"
                                         : ": holds more than one page; not a splash program"));
  return found;
}

static void writeProgram(const char *path, const Bytes &bytes, const char *modeFrom) {
  std::string partial = std::string(path) + ".part";
  std::FILE *file = std::fopen(partial.c_str(), "wb");
  if (!file) fail(std::string("cannot write ") + partial + ": " + std::strerror(errno));
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  written = std::fflush(file) == 0 && written;
  int error = errno;
  written = std::fclose(file) == 0 && written;
  if (!written) {
    if (error == 0) error = errno;
    std::remove(partial.c_str());
    fail(std::string("cannot write ") + partial + ": " + std::strerror(error));
  }
  // The new program may be run as the old one was.
  struct stat status;
  if (stat(modeFrom, &status) == 0) chmod(partial.c_str(), status.st_mode & 07777);
  // Windows renames onto no existing file.
  if (std::rename(partial.c_str(), path) != 0 &&
      (std::remove(path) != 0 || std::rename(partial.c_str(), path) != 0)) {
    error = errno;
    std::remove(partial.c_str());
    fail(std::string("cannot write ") + path + ": " + std::strerror(error));
  }
}

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mksplash PAGE PROGRAM NEWPROGRAM\n");
    return 2;
  }
  unsigned char page[pageBytes];
  readPage(argv[1], page);
  Bytes program = readWhole(argv[2]);
  size_t at = findPage(program, argv[2]);
  std::memcpy(program.data() + at, page, pageBytes);
  writeProgram(argv[3], program, argv[2]);
  return 0;
}
