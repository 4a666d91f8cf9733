// Reads the 8 x 16 code page 437 glyphs for the emulated VGA's character generator from
// a font file: an outline font drawn dot for dot after the VGA's own letters (drawn by
// outline_font.cpp), or a Linux console font (PSF version 1 or 2, usually gzipped). A
// file that is not there is told apart from one that is there but cannot be read, is
// too large to be a font or holds no usable font, so that the user is told which to mend.
#include "console_font.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "outline_font.h"

// The system's error number behind the last fontUnreadable.
static int unreadableError;

// The whole file, up to the limit; a missing file or directory is told apart from any
// other failure. The reading stops one byte past the limit, so that neither an endless
// file nor one whose size says nothing (a device) is read further.
static FontResult readFontFile(const char *path, std::vector<unsigned char> *bytes) {
  std::FILE *file = std::fopen(path, "rb");
  if (!file) {
    unreadableError = errno;
    return errno == ENOENT || errno == ENOTDIR ? fontMissing : fontUnreadable;
  }
  unsigned char block[65536];
  size_t got;
  do {
    size_t room = fontFileLimit + 1 - bytes->size();
    got = std::fread(block, 1, std::min(sizeof block, room), file);
    bytes->insert(bytes->end(), block, block + got);
  } while (got == sizeof block && bytes->size() <= fontFileLimit);
  bool failed = std::ferror(file) != 0;
  int errorNumber = errno;
  std::fclose(file);
  if (failed) {
    unreadableError = errorNumber;
    return fontUnreadable;
  }
  return bytes->size() > fontFileLimit ? fontTooLarge : fontRead;
}

// The first `want` bytes of what the file holds, unpacked if it is gzipped (one member
// after another); fewer where that ends sooner or the packing is cut short or damaged.
static std::vector<unsigned char> unpacked(const std::vector<unsigned char> &file, size_t want) {
  if (file.size() < 2 || file[0] != 0x1F || file[1] != 0x8B)
    return std::vector<unsigned char>(file.begin(),
                                      file.begin() + (long)std::min(want, file.size()));
  std::vector<unsigned char> out(want);
  z_stream stream;
  std::memset(&stream, 0, sizeof stream);
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  stream.next_in = const_cast<unsigned char *>(file.data());
  stream.avail_in = (uInt)file.size();
  stream.next_out = out.data();
  stream.avail_out = (uInt)want;
  while (stream.avail_out > 0) {
    int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END && stream.avail_in >= 2 && stream.next_in[0] == 0x1F &&
        stream.next_in[1] == 0x8B) {
      inflateReset(&stream);
    } else if (result != Z_OK) {
      break;
    }
  }
  out.resize(want - stream.avail_out);
  inflateEnd(&stream);
  return out;
}

static unsigned word(const std::vector<unsigned char> &bytes, size_t at) {
  return (unsigned)bytes[at] | (unsigned)bytes[at + 1] << 8 | (unsigned)bytes[at + 2] << 16 |
         (unsigned)bytes[at + 3] << 24;
}

FontResult loadConsoleFont(const char *path, unsigned char *glyphs) {
  std::memset(glyphs, 0, 256 * 16);
  std::vector<unsigned char> file;
  FontResult read = readFontFile(path, &file);
  if (read != fontRead) return read;
  std::vector<unsigned char> header = unpacked(file, 32);
  size_t glyphsAt = 0;
  if (header.size() >= 4 && header[0] == 0x36 && header[1] == 0x04) {
    // PSF 1: magic 36h 04h, mode, bytes per glyph; 256 glyphs (512 with mode bit 0).
    if (header[3] == 16) glyphsAt = 4;
  } else if (header.size() == 32 && header[0] == 0x72 && header[1] == 0xB5 && header[2] == 0x4A &&
             header[3] == 0x86) {
    // PSF 2: little-endian words for version, header size, flags, glyph count, bytes
    // per glyph, height and width after the magic.
    unsigned headerSize = word(header, 8), count = word(header, 16), bytes = word(header, 20);
    unsigned height = word(header, 24), width = word(header, 28);
    if (count >= 256 && bytes == 16 && height == 16 && width == 8 && headerSize >= 32)
      glyphsAt = headerSize;
  }
  if (glyphsAt != 0) {
    std::vector<unsigned char> content = unpacked(file, glyphsAt + 256 * 16);
    if (content.size() == glyphsAt + 256 * 16) {
      std::memcpy(glyphs, content.data() + glyphsAt, 256 * 16);
      return fontRead;
    }
  }
  return fontDamaged;
}

FontResult loadOutlineFont(const char *path, unsigned char *glyphs) {
  std::memset(glyphs, 0, 256 * 16);
  std::vector<unsigned char> file;
  FontResult read = readFontFile(path, &file);
  if (read != fontRead) return read;
  switch (rasteriseOutlineFont(file.data(), file.size(), glyphs)) {
    case outlineDrawn:
      return fontRead;
    case outlineNoMemory:
      unreadableError = ENOMEM;
      return fontUnreadable;
    default:
      return fontDamaged;
  }
}

// The reason a font file that is there cannot serve, for the user's message.
static std::string whyNot(const char *path, FontResult result) {
  std::string text = "cannot read the font file ";
  text += path;
  if (result == fontUnreadable) {
    text += std::string(": ") + std::strerror(unreadableError);
  } else if (result == fontTooLarge) {
    text += ": it is larger than " + std::to_string(fontFileLimit >> 20) +
            " MiB, too large for a font of this kind";
  } else {
    text += ": it is damaged or not a font of this kind";
  }
  return text;
}

bool loadFont(const char *outlinePath, const char *consolePath, unsigned char *glyphs,
              std::string *problem) {
  FontResult result = loadOutlineFont(outlinePath, glyphs);
  const char *path = outlinePath;
  if (result == fontMissing) {
    result = loadConsoleFont(consolePath, glyphs);
    path = consolePath;
  }
  if (result == fontRead) return true;
  if (result == fontMissing) {
    *problem = std::string("no font: neither ") + outlinePath + " nor " + consolePath +
               " is there; install the Debian package fonts-pc or console-data";
  } else {
    *problem = whyNot(path, result);
  }
  return false;
}
