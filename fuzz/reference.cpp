// The reference behind the fuzz targets (see reference.h). Plain hosted C++ over
// std::string, laid out the way the rules are stated, piece by piece.
#include "reference.h"

#include "fuzz_platform.h"

namespace {

const std::string codeCharacters = "1234567890!@#$%";

// The colour number a character after a backquote selects, 0 for none.
int codeColour(unsigned char c) {
  size_t at = codeCharacters.find(static_cast<char>(c));
  return at == std::string::npos || c == 0 ? 0 : static_cast<int>(at) + 1;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

}  // namespace

std::string trimmed(const std::string &text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

StyleCodes referenceStyle(int style) {
  StyleCodes s;
  const int ecma[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int n = 1; n <= 15; ++n) {
    std::string hex(1, "0123456789ABCDEF"[n]);
    switch (style) {
      case 0:
        s.colours[n] = n == 7  ? "\x1b[0m"
                       : n < 8 ? "\x1b[0;3" + std::to_string(ecma[n]) + "m"
                               : "\x1b[1;3" + std::to_string(ecma[n - 8]) + "m";
        break;
      case 1:
        break;
      case 2:
        s.colours[n] = std::string("\x16\x01", 2) + static_cast<char>(n);
        break;
      case 3:
        s.colours[n] = std::string("\x16\x01\x10", 3) + static_cast<char>(n == 5 ? 5 : 0x80 + n);
        break;
      case 4:
        s.colours[n] = "@X0" + hex;
        break;
      case 5:
        s.colours[n] = "@0" + hex + "@";
        break;
    }
  }
  const char *clears[6] = {"\x1b[2J", "", "\x0c", "\x0c", "@CLS@", "@CLS@"};
  const char *pauses[6] = {"", "", "", "\x01", "@PAUSE@", "@PAUSE@"};
  s.clear = clears[style];
  s.pause = pauses[style];
  s.plain = style == 1;
  return s;
}

std::vector<std::string> referenceLines(const std::string &file,
                                        const std::vector<unsigned> &maxima, bool lineFeedEnds) {
  std::vector<std::string> values;
  size_t at = 0;
  bool ended = false;
  for (unsigned maximum : maxima) {
    std::string value;
    while (!ended && at < file.size()) {
      unsigned char c = static_cast<unsigned char>(file[at]);
      if (c == 0x1A) {
        ended = true;
        break;
      }
      ++at;
      if (c == 0x0D) {
        if (at < file.size() && file[at] == 0x0A) ++at;
        break;
      }
      if (c == 0x0A && lineFeedEnds) break;
      if (value.size() < maximum) value += static_cast<char>(c);
    }
    values.push_back(value);
  }
  return values;
}

// Every control byte, NUL among them, becomes a blank; each | and @ gets the code in
// force after it, so that no board's code begins there. Without codes the field is marked.
std::string referenceShown(const std::string &bytes, const StyleCodes &codes, int colour) {
  std::string out;
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    out += b < 0x20 || b == 0x7f ? ' ' : c;
    if (c == '|' || c == '@') out += codes.colours[colour];
  }
  return codes.plain ? referencePlainMarks(out) : out;
}

// | begins pipe codes: B3h is the same bar. An @ begins PCBoard's colours when an X
// follows it, and a macro, an @-code or a Wildcat colour when another @ closes the word it
// begins (words end at a blank).
std::string referencePlainMarks(std::string glyphs) {
  for (char &c : glyphs)
    if (c == '|') c = '\xb3';
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i] != '@') continue;
    size_t blank = glyphs.find(' ', i + 1);
    std::string word =
        glyphs.substr(i + 1, blank == std::string::npos ? std::string::npos : blank - i - 1);
    if ((!word.empty() && (word[0] == 'X' || word[0] == 'x')) ||
        word.find('@') != std::string::npos)
      glyphs[i] = '\xa6';
  }
  return glyphs;
}

std::string referenceCodedReport(const std::string &text, const StyleCodes &codes, bool pad,
                                 int callersColour) {
  std::string work = text.substr(0, 255);
  std::string out;
  int colour = callersColour;
  for (size_t i = 0; i < work.size(); ++i) {
    std::string pending;
    if (work[i] == '`') {
      ++i;
      if (i < work.size() && codeColour(static_cast<unsigned char>(work[i])) != 0) {
        colour = codeColour(static_cast<unsigned char>(work[i]));
        pending = codes.colours[colour];
      }
      ++i;
      if (pad)
        for (int k = 0; k < 2 && work.size() < 255; ++k) work += ' ';
    }
    out += pending;
    if (i < work.size()) {
      if (callersColour == 0) {
        out += work[i];
      } else {
        StyleCodes unmarked = codes;
        unmarked.plain = false;
        out += referenceShown(work.substr(i, 1), unmarked, colour);
      }
    }
  }
  return callersColour != 0 && codes.plain ? referencePlainMarks(out) : out;
}

std::vector<int> referenceCodedConsole(const std::string &text) {
  std::vector<int> events;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') {
      ++i;
      if (i < text.size() && codeColour(static_cast<unsigned char>(text[i])) != 0)
        events.push_back(colourEvent + codeColour(static_cast<unsigned char>(text[i])));
      ++i;
    }
    if (i < text.size()) events.push_back(static_cast<unsigned char>(text[i]));
  }
  return events;
}

std::string referenceReport(int style, const std::string &players, const std::string &bbsName) {
  StyleCodes s = referenceStyle(style);
  const std::string *c = s.colours;
  bool withPause = style >= 3;
  const std::string eol = "\r\n";
  std::string rule19 = repeat('\xc4', 19), rule29 = repeat('\xc4', 29);
  std::string upper = c[15] + "\xfa\xf9\xf8\xc4\xc4" + c[7] + rule19 + c[8] + rule29 + c[7] +
                      rule19 + c[15] + "\xc4\xc4\xf8\xf9\xfa" + eol;
  std::string lower = c[15] + "\xfa\xf9.\xc4\xc4" + c[7] + rule19 + c[8] + rule29 + c[7] + rule19 +
                      c[15] + "\xc4\xc4.\xf9\xfa" + eol;
  std::string out = s.clear + c[15] + repeat(' ', 26) + c[14] + "\xfe " + c[5] +
                    "Varnock Player Report" + c[14] + " \xfe" + eol;
  out += c[15] + "\xda\xc4\xc4\xc4\xc4 " + c[7] +
         "\xc4  \xc4   \xc4   \xfa\xf9\xf8\xc4\xc4\xc4\xc4" + c[8] + rule29 + c[7] +
         "\xc4\xc4\xc4\xc4\xf8\xf9\xfa" + "   \xc4   \xc4  \xc4" + c[15] + " \xc4\xc4\xc4\xc4\xbf" +
         eol;
  out += c[13] + "  Alias          Sex    Exp      Kills  Lvl  Esc   Laid   Alive  Lastplay" + eol;
  out += c[15] + "\xc0\xc4\xc4\xc4\xc4 " + c[7] + "\xc4  \xc4   \xc4   \xfa\xf9.\xc4\xc4\xc4\xc4" +
         c[8] + rule29 + c[7] + "\xc4\xc4\xc4\xc4.\xf9\xfa" + "   \xc4   \xc4  \xc4" + c[15] +
         " \xc4\xc4\xc4\xc4\xd9" + eol;
  out += c[9] + "  Report generated for " + referenceCodedReport(trimmed(bbsName), s, false, 0) +
         c[9] + " at " + c[15] + "9:07" + c[9] + " on " + c[15] + "3/5/1996" + eol;
  out += upper;
  long males = 0, females = 0;
  for (size_t at = 0; at + 240 <= players.size(); at += 240) {
    std::string r = players.substr(at, 240);
    if (r.compare(0, 7, "DELETED") == 0) continue;
    std::string sex;
    if (r[31] == 'M') {
      ++males;
      sex = c[14] + "Male   ";
    } else {
      ++females;
      sex = c[10] + "Female ";
    }
    std::string alive = r[37] == ' ' ? c[15] + "YES    " : c[7] + "NO     ";
    auto column = [&](int colour, size_t offset, size_t width) {
      return c[colour] + referenceShown(r.substr(offset, width), s, colour);
    };
    out += c[15] + "\xb3 " + referenceCodedReport(r.substr(0, 15), s, true, 15) + sex +
           column(11, 66, 8) + " " + column(12, 89, 3) + "    " + column(10, 74, 2) + "   " +
           column(13, 46, 1) + "     " + column(3, 42, 3) + "    " + alive + column(2, 76, 10) +
           c[15] + " \xb3" + eol;
  }
  out += lower + eol + upper;
  const char *labels[3] = {"Total players: ", "Males        : ", "Females      : "};
  long counts[3] = {males + females, males, females};
  for (int k = 0; k < 3; ++k)
    out += c[10] + "\xfa" + c[2] + labels[k] + c[15] + std::to_string(counts[k]) + eol;
  out += lower;
  out += c[14] + "           -=> " + c[9] + "Players are deleted after 9 days of inactivity" +
         c[14] + " <=-" + eol;
  if (withPause) out += s.pause + eol;
  out += c[7];
  return out;
}
