// Unit tables for the line reader, the coded writers, the style codes and the two text
// routines, run against the in-memory platform. Failures print bytes with \xNN escapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "config.h"
#include "platform.h"
#include "playerfile.h"
#include "report.h"
#include "styles.h"
#include "text.h"
#include "transcript.h"

namespace {

Text toText(const std::string &s) {
  Text t{};
  t.length = static_cast<unsigned>(std::min<size_t>(s.size(), 255));
  std::memcpy(t.bytes, s.data(), t.length);
  return t;
}

std::string fromText(const Text &t) {
  return std::string(reinterpret_cast<const char *>(t.bytes), t.length);
}

// Printable form of a byte string, so a mismatch shows where it lies.
std::string shown(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

class Tolvane : public ::testing::Test {
 protected:
  void SetUp() override { resetWorld(); }
};

// ---- configuration line reader ----

// Each case is read by both line rules: lfFields are the values where a lone LF ends a
// line, when they differ from those where it is part of the line.
struct ConfigCase {
  const char *name;
  std::string content;
  std::vector<std::string>
      fields;  // lines 3-9: ansi, ascii, avatar, maximus, pcboard, wildcat, game
  std::vector<std::string> lfFields = {};
};

std::vector<std::string> loadedFields() {
  const GeneratorConfig &c = generatorConfig;
  return {fromText(c.ansiReportPath),    fromText(c.asciiReportPath),
          fromText(c.avatarReportPath),  fromText(c.maximusReportPath),
          fromText(c.pcboardReportPath), fromText(c.wildcatReportPath),
          fromText(c.gameDirectory)};
}

TEST_F(Tolvane, ConfigLinesFollowTheLineRules) {
  const std::string x80(80, 'x'), y300(300, 'y'), long1(400, 'L');
  const ConfigCase cases[] = {
      {"crlf",
       "a\r\nb\r\nansi\r\nascii\r\nav\r\nmax\r\npcb\r\nwc\r\ngame\\\r\nextra\r\n",
       {"ansi", "ascii", "av", "max", "pcb", "wc", "game\\"}},
      {"cr only", "a\rb\rA\rB\rC\rD\rE\rF\rG", {"A", "B", "C", "D", "E", "F", "G"}},
      {"lone lf",
       "1\r\n2\r\nx\ny\r\n\n\r\n",
       {"x\ny", "\n", "", "", "", "", ""},
       {"x", "y", "", "", "", "", ""}},
      {"lf only", "1\n2\nA\nB\nC\n", {"", "", "", "", "", "", ""}, {"A", "B", "C", "", "", "", ""}},
      {"lf then cr: two line ends",
       "1\n2\nA\n\rB",
       {"", "", "", "", "", "", ""},
       {"A", "", "B", "", "", "", ""}},
      {"every line end and ctrl-z",
       "1\r\n2\nA\rB\r\nC\nD\x1A"
       "E\n",
       {"B", "C\nD", "", "", "", "", ""},
       {"A", "B", "C", "D", "", "", ""}},
      {"lf across a block",
       std::string(127, '1') + "\n2\nA\n",
       {"", "", "", "", "", "", ""},
       {"A", "", "", "", "", "", ""}},
      {"over-long line ended by lf",
       "1\n2\nA\nB\n" + x80 + "\nM\n",
       {"", "", "", "", "", "", ""},
       {"A", "B", std::string(50, 'x'), "M", "", "", ""}},
      {"ctrl-z mid line 4",
       "1\r\n2\r\nA\r\nBB\x1A"
       "CC\r\nD\r\nE\r\n",
       {"A", "BB", "", "", "", "", ""}},
      {"ctrl-z in line 1", "1\x1A\r\n2\r\nA\r\n", {"", "", "", "", "", "", ""}},
      {"ctrl-z in a skipped tail",
       "1\r\n2\r\nA\r\nB\r\n" + x80 + "\x1A\r\nM\r\n",
       {"A", "B", std::string(50, 'x'), "", "", "", ""}},
      {"empty file", "", {"", "", "", "", "", "", ""}},
      {"two lines", "1\r\n2\r\n", {"", "", "", "", "", "", ""}},
      {"over-long avatar and ansi",
       "1\r\n2\r\n" + y300 + "\r\nB\r\n" + x80 + "\r\nM\r\n",
       {std::string(255, 'y'), "B", std::string(50, 'x'), "M", "", "", ""}},
      {"over-long skipped lines",
       long1 + "\r\n" + long1 + "\r\nA\r\n",
       {"A", "", "", "", "", "", ""}},
      {"blanks and tabs kept",
       "1\r\n2\r\n  a\tb  \r\n\x01\x7F\xFF\r\n",
       {"  a\tb  ", "\x01\x7F\xFF", "", "", "", "", ""}},
      {"cr then lf across a block",
       std::string(127, '1') + "\r\n2\r\nA\r\n",
       {"A", "", "", "", "", "", ""}},
      {"empty lines", "\r\n\r\n\r\n\r\nav\r\n", {"", "", "av", "", "", "", ""}},
  };
  for (const ConfigCase &c : cases) {
    for (bool lineFeedEnds : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (lineFeedEnds ? ", lf ends a line" : ", lf in the line"));
      resetWorld();
      fake.lineFeedEndsLine = lineFeedEnds;
      fake.files["tolvane.cfg"] = c.content;
      ASSERT_TRUE(loadGeneratorConfig());
      std::vector<std::string> got = loadedFields();
      const std::vector<std::string> &want =
          lineFeedEnds && !c.lfFields.empty() ? c.lfFields : c.fields;
      for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(shown(got[i]), shown(want[i])) << "line " << i + 3;
    }
  }
}

// A missing file changes no field: values planted in all eight stay as they were.
TEST_F(Tolvane, MissingConfigFilesLeaveEveryFieldUnchanged) {
  const std::vector<std::string> planted = {"ansi", "ascii", "av",     "max",
                                            "pcb",  "wc",    "GAME\\", "Board"};
  GeneratorConfig &c = generatorConfig;
  Text *fields[] = {
      &c.ansiReportPath,    &c.asciiReportPath,   &c.avatarReportPath, &c.maximusReportPath,
      &c.pcboardReportPath, &c.wildcatReportPath, &c.gameDirectory,    &c.bbsName};
  auto all = [&] {
    std::vector<std::string> got;
    for (Text *field : fields) got.push_back(fromText(*field));
    return got;
  };
  for (size_t i = 0; i < planted.size(); ++i) *fields[i] = toText(planted[i]);
  fake.files["varnock.cfg"] = "Not this one\r\n";  // here, not under the game prefix
  EXPECT_FALSE(loadGeneratorConfig());
  EXPECT_EQ(all(), planted);
  EXPECT_FALSE(loadBbsName());
  EXPECT_EQ(all(), planted);
}

TEST_F(Tolvane, BoardNameIsTheFirstLineOfVarnockCfgUnderTheGamePrefix) {
  struct Case {
    const char *prefix;
    std::string content;
    std::string name;
  } cases[] = {
      {"", "`9My `%Board \r\nsecond\r\n", "`9My `%Board "},
      {"game\\", "\r\nsecond", ""},
      {"  ", std::string(60, 'n') + "\r\n", std::string(50, 'n')},
      {"dir", "glued\x1A", "glued"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.prefix);
    resetWorld();
    generatorConfig.gameDirectory = toText(c.prefix);
    fake.files[std::string(c.prefix) + "varnock.cfg"] = c.content;
    ASSERT_TRUE(loadBbsName());
    EXPECT_EQ(shown(fromText(generatorConfig.bbsName)), shown(c.name));
  }
}

// ---- style codes ----

struct StyleCase {
  const char *name;
  void (*use)();
  std::string clear;
  std::vector<std::string> colours;  // 1-15
  std::string pause;                 // after useWildcatStyle left "@PAUSE@" behind
  bool plainText;
};

std::vector<std::string> sequence(const std::string &head, const std::string &digits,
                                  const std::string &tail) {
  std::vector<std::string> out;
  for (char d : digits) out.push_back(std::string(head).append(1, d).append(tail));
  return out;
}

TEST_F(Tolvane, EveryStyleHoldsItsCodesByteForByte) {
  std::vector<std::string> ansi = {"\x1B[0;34m", "\x1B[0;32m", "\x1B[0;36m", "\x1B[0;31m",
                                   "\x1B[0;35m", "\x1B[0;33m", "\x1B[0m",    "\x1B[1;30m",
                                   "\x1B[1;34m", "\x1B[1;32m", "\x1B[1;36m", "\x1B[1;31m",
                                   "\x1B[1;35m", "\x1B[1;33m", "\x1B[1;37m"};
  std::vector<std::string> avatar, maximus;
  for (int n = 1; n <= 15; ++n) {
    avatar.push_back(std::string("\x16\x01") + static_cast<char>(n));
    maximus.push_back(std::string("\x16\x01\x10") + static_cast<char>(n == 5 ? 5 : 0x80 + n));
  }
  const StyleCase cases[] = {
      {"ansi", useAnsiStyle, "\x1B[2J", ansi, "@PAUSE@", false},
      {"ascii", useAsciiStyle, "", std::vector<std::string>(15, ""), "@PAUSE@", true},
      {"avatar", useAvatarStyle, "\x0C", avatar, "@PAUSE@", false},
      {"maximus", useMaximusStyle, "\x0C", maximus, "\x01", false},
      {"pcboard", usePcboardStyle, "@CLS@", sequence("@X0", "123456789ABCDEF", ""), "@PAUSE@",
       false},
      {"wildcat", useWildcatStyle, "@CLS@", sequence("@0", "123456789ABCDEF", "@"), "@PAUSE@",
       false},
  };
  for (const StyleCase &c : cases) {
    SCOPED_TRACE(c.name);
    useWildcatStyle();
    c.use();
    EXPECT_EQ(shown(fromText(reportStyle.clearCode)), shown(c.clear));
    for (int n = 1; n <= 15; ++n)
      EXPECT_EQ(shown(fromText(reportStyle.colourCodes[n])), shown(c.colours[n - 1]))
          << "colour " << n;
    EXPECT_EQ(shown(fromText(reportStyle.pauseCode)), shown(c.pause));
    EXPECT_EQ(reportStyle.plainText, c.plainText);
  }
}

// ---- colour codes in the report ----

// The expansion into exactly the room it asks for, so that the sanitizers see any byte
// written past it.
std::string reportOf(const std::string &text, bool pad, unsigned char callersColour = codeNone) {
  Text t = toText(text);
  std::vector<unsigned char> room(expandedRoom(t.length, callersColour != codeNone));
  unsigned char *end = expandCodes(t.bytes, t.length, pad, callersColour, room.data());
  return std::string(room.begin(), room.begin() + (end - room.data()));
}

std::string shownOf(const std::string &bytes, unsigned char colour) {
  std::vector<unsigned char> room(shownRoom(static_cast<unsigned>(bytes.size())));
  unsigned char *end = putShownBytes(reinterpret_cast<const unsigned char *>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), colour, room.data());
  return std::string(room.begin(), room.begin() + (end - room.data()));
}

TEST_F(Tolvane, ColourCodesExpandIntoTheReport) {
  struct Case {
    void (*use)();
    std::string text;
    bool pad;
    std::string expected;
  } cases[] = {
      {useAnsiStyle, "", false, ""},
      {useAnsiStyle, "", true, ""},
      {useAnsiStyle, "plain text", true, "plain text"},
      {useAnsiStyle, "`1Bob", false, "\x1B[0;34mBob"},
      {useAnsiStyle, "`1Bob", true, "\x1B[0;34mBob  "},
      {useAnsiStyle, "a`xb", false, "ab"},
      {useAnsiStyle, "a`xb", true, "ab  "},
      {useAnsiStyle, "ab`$", false, "ab\x1B[1;33m"},
      {useAnsiStyle, "ab`$", true, "ab\x1B[1;33m  "},
      {useAnsiStyle, "ab`", false, "ab"},
      {useAnsiStyle, "ab`", true, "ab "},
      {useAnsiStyle, "`4`5x", false, "\x1B[0;31m`5x"},
      {useAnsiStyle, "`0a`!b`@c`#d`%e", false,
       "\x1B[1;32m"
       "a\x1B[1;36m"
       "b\x1B[1;31m"
       "c\x1B[1;35m"
       "d\x1B[1;37m"
       "e"},
      {useAsciiStyle, "`1Bob`2ert`3xy", true, "Bobertxy      "},
      {useMaximusStyle, "`5a`6b", false,
       "\x16\x01\x10\x05"
       "a\x16\x01\x10\x86"
       "b"},
      {useWildcatStyle, "`%Quick `9Silver", true, "@0F@Quick @09@Silver    "},
      {useAvatarStyle, std::string("\x00`7\x1B", 4), false, std::string("\x00\x16\x01\x07\x1B", 5)},
      // A full working copy has no room for padding: the spaces that do not fit are lost.
      {useAsciiStyle, std::string(252, 'a') + "`1z", true, std::string(252, 'a') + "z"},
      {useAsciiStyle, std::string(250, 'a') + "`1z", true, std::string(250, 'a') + "z  "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(shown(c.text) + (c.pad ? " padded" : ""));
    resetWorld();
    c.use();
    EXPECT_EQ(shown(reportOf(c.text, c.pad)), shown(c.expected));
  }
}

TEST_F(Tolvane, AliasWithCodesKeepsFifteenColumns) {
  for (const std::string alias : {"`1Bob`2By`@Mary", "`xabcdefghijklm", "abcdefghijklmn`"}) {
    resetWorld();
    useAsciiStyle();
    EXPECT_EQ(reportOf(alias, true).size(), 15u) << alias;
  }
}

// A caller's alias (colour 15 where it begins) or field (colour 11): every control byte,
// NUL too, shows as a blank, and each | and @ is followed by the code in force, the
// alias's as its codes change it. Plain text has no code to follow them with: a | shows as
// B3h, and an @ that an X or, before a blank, another @ follows shows as A6h.
TEST_F(Tolvane, CallersTextCannotCommandTheReaders) {
  struct Case {
    void (*use)();
    std::string text;
    bool alias;
    std::string expected;
  } cases[] = {
      {usePcboardStyle, "Bye@HANGUP@", true, "Bye@@X0FHANGUP@@X0F"},
      {useWildcatStyle, "Cls@CLS@here", true, "Cls@@0F@CLS@@0F@here"},
      {usePcboardStyle, "At@X1FBlue", false, "At@@X0BX1FBlue"},
      {useWildcatStyle, "Wc@0C@Red", false, "Wc@@0B@0C@@0B@Red"},
      {useAnsiStyle, "Esc\x1B[5mBlink@", true, "Esc [5mBlink@\x1B[1;37m"},
      {useAnsiStyle, "|00Black|14Y", true, "|\x1B[1;37m00Black|\x1B[1;37m14Y"},
      {useAnsiStyle, "@EXEC:x@", false, "@\x1B[1;36mEXEC:x@\x1B[1;36m"},
      {useAvatarStyle, "Avt\x16\x01\x1FX", false, "Avt   X"},
      {useAvatarStyle, "|CL@", false,
       "|\x16\x01\x0B"
       "CL@\x16\x01\x0B"},
      {useMaximusStyle, "Max\x01pause", true, "Max pause"},
      {useMaximusStyle, "|PA", false, "|\x16\x01\x10\x8BPA"},
      {usePcboardStyle, "|UH", false, "|@X0BUH"},
      {useWildcatStyle, "|UH", true, "|@0F@UH"},
      {useAsciiStyle,
       "CtrlZ\x1A"
       "End\x7F",
       false, "CtrlZ End "},
      {useAsciiStyle, std::string("N\0l\0", 4), true, "N l "},
      {useAsciiStyle, "|00Black|14Y", true,
       "\xB3"
       "00Black\xB3"
       "14Y"},
      {useAsciiStyle, "@HANGUP@ joe@bbs", false, "\xA6HANGUP@ joe@bbs"},
      {useAsciiStyle, "@A@B@ @x@ @", false,
       "\xA6"
       "A\xA6"
       "B@ \xA6x@ @"},
      {useAsciiStyle, "`1@`2X1F", true, "\xA6X1F    "},
      {useAsciiStyle, "@`1@", true, "\xA6@  "},
      {useWildcatStyle, "@`@x@`zy`%@", true, "@@0F@@0C@x@@0C@y@0F@@@0F@      "},
      {useWildcatStyle, "`1@", true, "@01@@@01@  "},
      {usePcboardStyle, "`9a\x1B`", true, "@X09a    "},
      {usePcboardStyle, "`a@b", false, "`a@@X0Bb"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(shown(c.text));
    resetWorld();
    c.use();
    EXPECT_EQ(shown(c.alias ? reportOf(c.text, true, colourWhite) : shownOf(c.text, 11)),
              shown(c.expected));
  }
}

// Every byte value in every place of a vector: the test marks exactly the bytes the rule
// changes, and } and ~, which it leaves to the rule.
TEST_F(Tolvane, TheVectorTestFindsEveryByteTheRuleChanges) {
  for (unsigned at = 0; at < sizeof(ByteVector); ++at)
    for (unsigned byte = 0; byte < 256; ++byte) {
      unsigned char lanes[sizeof(ByteVector)];
      std::memset(lanes, 'a', sizeof lanes);
      lanes[at] = static_cast<unsigned char>(byte);
      ByteVector bytes, changes;
      std::memcpy(&bytes, lanes, sizeof bytes);
      callersChanges(&bytes, &changes);
      std::memcpy(lanes, &changes, sizeof lanes);
      bool marked = callersChange(static_cast<unsigned char>(byte)) || byte == '}' || byte == '~';
      for (unsigned lane = 0; lane < sizeof lanes; ++lane)
        ASSERT_EQ(lanes[lane], lane == at && marked ? 0xFF : 0)
            << "at " << at << " byte " << byte << " lane " << lane;
    }
}

// The colour-code rule read plainly, as the model for the expansion: texts of every length
// up to 40 and around the 255-byte limit, codes, |, @ and control bytes anywhere, runs of
// plain bytes of every length; the sysop's text and a caller's.
std::string expandedByRule(const std::string &text, bool pad, bool callers) {
  const std::string colourChars =
      "123456789"
      "0!@#$%";
  std::string out;
  size_t end = text.size(), colour = 15;
  for (size_t p = 0; p < end; ++p) {
    char c = p < text.size() ? text[p] : ' ';
    if (c == '`') {
      ++p;
      size_t found = p < text.size() ? colourChars.find(text[p]) + 1 : 0;
      ++p;
      if (pad) end = std::min<size_t>(end + 2, 255);
      if (found != 0) out += fromText(reportStyle.colourCodes[colour = found]);
      if (p >= end) break;
      c = p < text.size() ? text[p] : ' ';
    }
    if (callers && ((c >= 0 && c < 0x20) || c == 0x7F)) c = ' ';
    out += c;
    if (callers && (c == '@' || c == '|')) out += fromText(reportStyle.colourCodes[colour]);
  }
  return out;
}

TEST_F(Tolvane, ColourCodesExpandAsTheRuleSaysWhereverTheyFall) {
  const char alphabet[] = "ab `1%x``@|\x01\x7F";
  unsigned seed = 12345;
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  std::vector<std::string> texts;
  for (size_t length = 0; length <= 40; ++length)
    for (unsigned n = 0; n < 30; ++n) {
      std::string t;
      for (size_t i = 0; i < length; ++i) t += alphabet[next() % (sizeof alphabet - 1)];
      texts.push_back(t);
    }
  for (size_t at = 0; at < 24; ++at) texts.push_back(std::string(at, 'p') + "`9" + "after");
  for (size_t length = 245; length <= 255; ++length)
    for (size_t at : {size_t(0), length - 2, length - 3, length - 9})
      texts.push_back(std::string(at, 'q') + "`$" + std::string(length - at - 2, 'r'));
  using StyleSetter = void (*)();
  for (StyleSetter use : {useAnsiStyle, useWildcatStyle}) {
    resetWorld();
    use();
    for (const std::string &text : texts)
      for (bool pad : {false, true})
        for (bool callers : {false, true}) {
          std::string t = text.substr(0, 255);
          ASSERT_EQ(shown(reportOf(t, pad, callers ? (unsigned char)colourWhite : codeNone)),
                    shown(expandedByRule(t, pad, callers)))
              << shown(t) << (pad ? " padded" : "") << (callers ? " a caller's" : "");
        }
  }
}

// ---- the report file's writes ----

// A record of blanks with an alias and a sex; the alive byte alternates with the sex.
std::string playerRecordOf(const std::string &alias, char sex, char alive) {
  std::string r(playerRecordSize, ' ');
  r.replace(aliasOffset, alias.size(), alias);
  r[sexOffset] = sex;
  r[aliveOffset] = alive;
  return r;
}

// Rows of several lengths (codes in some aliases, every outcome of sex and alive) cross
// many block boundaries; before each size query of the player file, every whole block of
// what the report holds by then has gone out, and nothing more.
TEST_F(Tolvane, ReportGoesOutInWholeBlocksBeforeEachNextRecord) {
  const unsigned records = 40;
  std::string players;
  for (unsigned i = 0; i < records; ++i)
    players +=
        playerRecordOf(i % 3 ? "Plain" : "`%Co`9ded`@x", i % 2 ? 'M' : 'F', i % 4 < 2 ? ' ' : '*');
  fake.files["players.dat"] = players;
  useAnsiStyle();
  Text path = toText("out");
  writeReport(&path, true);
  const std::string &report = fake.files["out"];
  std::vector<size_t> lineEnds;
  for (size_t at = report.find("\r\n"); at != std::string::npos; at = report.find("\r\n", at + 2))
    lineEnds.push_back(at + 2);
  ASSERT_GT(lineEnds.size(), 6u + records);
  std::vector<std::string> tail;
  size_t written = 0, queries = 0;
  for (const std::string &op : fake.operations) {
    if (op.rfind("write out ", 0) == 0) {
      size_t count = std::stoul(op.substr(10));
      if (written + count != report.size()) {
        EXPECT_EQ(count, 128u) << "write at " << written;
      }
      written += count;
    } else if (op == "size players.dat") {
      // The six lines before the rows, and one row per record read so far.
      EXPECT_EQ(written, lineEnds[5 + queries] / 128 * 128) << "size query " << queries;
      ++queries;
    }
    if (queries > records) tail.push_back(op);
  }
  EXPECT_EQ(queries, records + 1);
  EXPECT_EQ(written, report.size());
  // After the last query: the closing lines' whole blocks, the player file's close, the
  // last part block, the report's close and the Done line.
  ASSERT_GE(tail.size(), 5u);
  EXPECT_EQ(tail[tail.size() - 4], "close players.dat");
  EXPECT_EQ(tail[tail.size() - 3], "write out " + std::to_string(report.size() % 128));
  EXPECT_EQ(tail[tail.size() - 2], "close out");
  EXPECT_NE(tail.back().find("Done "), std::string::npos);
}

// The rows of a report, without their line ends.
std::vector<std::string> reportRows(const std::string &report, size_t count) {
  std::vector<std::string> rows;
  size_t at = 0;
  for (unsigned line = 0; line < 6; ++line) at = report.find("\r\n", at) + 2;
  for (size_t n = 0; n < count; ++n) {
    size_t end = report.find("\r\n", at);
    rows.push_back(report.substr(at, end - at));
    at = end + 2;
  }
  return rows;
}

void useStyle(unsigned style) {
  void (*const setters[])() = {useAnsiStyle,    useAsciiStyle,   useAvatarStyle,
                               useMaximusStyle, usePcboardStyle, useWildcatStyle};
  setters[style]();
}

// A | at each place of a record in turn: it gets its code (the | and the colour's @ in a
// Wildcat report) where the row shows that byte, and nowhere else.
TEST_F(Tolvane, EveryShownByteOfTheRecordIsLookedAt) {
  std::vector<unsigned> shownAt;
  for (unsigned at = 0; at < 15; ++at) shownAt.push_back(at);
  for (unsigned at : {42u, 43u, 44u, 46u, 89u, 90u, 91u}) shownAt.push_back(at);
  for (unsigned at = 66; at < 86; ++at) shownAt.push_back(at);
  useWildcatStyle();
  for (unsigned at = 0; at < playerRecordSize; ++at) {
    std::string record(playerRecordSize, 'a');
    record[at] = '|';
    fake.files["players.dat"] = record;
    Text path = toText("out");
    writeReport(&path, false);
    bool shown = std::find(shownAt.begin(), shownAt.end(), at) != shownAt.end();
    EXPECT_EQ(reportRows(fake.files["out"], 1)[0].find("|@0") != std::string::npos, shown)
        << "record byte " << at;
  }
}

// The rows that write the most: every shown byte an @ or a |, and aliases of codes whose
// every other byte is an @, in every style, many times over the buffer's length. Under the
// sanitizers each row is checked against the room it asked for; in every build the plain
// text rows keep their 77 columns. The last style's colour codes are all codeLimit bytes
// long, as no real style's are, so that its rows fill the room they ask for exactly and a
// piece counted short in it is caught.
TEST_F(Tolvane, RowsOfNothingButCodeBeginningsStayInTheirRoom) {
  const std::string aliases[] = {std::string(15, '@'), std::string(15, '|'), "`@@`%@`1@`$@`#@",
                                 "@`@@`@@`@@`@@`@"};
  std::string players;
  for (unsigned n = 0; n < 48; ++n) {
    std::string record(playerRecordSize, n % 2 ? '@' : '|');
    record.replace(aliasOffset, aliasWidth, aliases[n % 4]);
    record[sexOffset] = n % 3 ? 'M' : 'F';
    record[aliveOffset] = n % 5 ? ' ' : '*';
    players += record;
  }
  for (unsigned style = 0; style < 7; ++style) {
    SCOPED_TRACE(style);
    resetWorld();
    fake.files["players.dat"] = players;
    if (style < 6) {
      useStyle(style);
    } else {
      useAnsiStyle();
      const unsigned char longest[] = "\x1B[1;30;40m";
      static_assert(sizeof longest - 1 == codeLimit, "a code of the most bytes a style keeps");
      for (unsigned n = 1; n <= 15; ++n) {
        textClear(&reportStyle.colourCodes[n]);
        textAppendBytes(&reportStyle.colourCodes[n], longest, codeLimit, codeLimit);
      }
    }
    Text path = toText("out");
    writeReport(&path, true);
    std::vector<std::string> rows = reportRows(fake.files["out"], 48);
    if (style == 1) {
      for (const std::string &row : rows) EXPECT_EQ(row.size(), 77u) << shown(row);
    }
  }
}

// A whole run: the Done line stands on the console only once the player file and the
// report are closed, the report's last part block included: the close puts it in place.
TEST_F(Tolvane, DoneLineComesOnceTheReportIsClosed) {
  fake.files["tolvane.cfg"] = "\r\n\r\nout\r\n\r\n\r\n\r\n\r\n\r\n\r\n";
  fake.files["varnock.cfg"] = "Board\r\n";
  fake.files["players.dat"] = playerRecordOf("Alice", 'F', ' ') + playerRecordOf("Bob", 'M', ' ');
  try {
    runTolvane();
    FAIL() << "runTolvane returned";
  } catch (const ProgramEnded &end) {
    EXPECT_EQ(end.status, 0);
  }
  const std::string &report = fake.files["out"];
  ASSERT_NE(report.size() % 128, 0u) << "the fixture needs a last part block";
  const std::vector<std::string> &ops = fake.operations;
  auto done = std::find_if(ops.begin(), ops.end(), [](const std::string &op) {
    return op.rfind("line ", 0) == 0 && op.find("Done ") != std::string::npos;
  });
  ASSERT_NE(done, ops.end()) << "no Done line";
  ASSERT_GE(done - ops.begin(), 3);
  EXPECT_EQ(
      std::vector<std::string>(done - 3, done),
      (std::vector<std::string>{"close players.dat",
                                "write out " + std::to_string(report.size() % 128), "close out"}));
}

// A missing configuration file is handed to the platform with the transcript's words and
// the path it was asked for by; a file that is there is not.
TEST_F(Tolvane, MissingFilesAreNoticedWithThePathAskedFor) {
  struct Case {
    const char *name;
    std::map<std::string, std::string> files;
    std::vector<std::string> notices;
  } cases[] = {
      {"no tolvane.cfg", {}, {"notice TOLVANE.CFG not found: tolvane.cfg"}},
      {"no varnock.cfg behind the prefix",
       {{"tolvane.cfg", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nGAME\\\r\n"}},
       {"notice VARNOCK.CFG not found: GAME\\varnock.cfg"}},
      {"both there", {{"tolvane.cfg", ""}, {"varnock.cfg", "Board\r\n"}}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    resetWorld();
    fake.files = c.files;
    try {
      runTolvane();
    } catch (const ProgramEnded &end) {
      EXPECT_EQ(end.status, 0);
    }
    std::vector<std::string> notices;
    for (const std::string &op : fake.operations)
      if (op.rfind("notice ", 0) == 0) notices.push_back(op);
    EXPECT_EQ(notices, c.notices);
  }
}

// ---- colour codes on the console ----

TEST_F(Tolvane, ColourCodesChangeTheConsoleColour) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"", ""},
      {"Board", "Board"},
      {"`0Light`!Cyan", "[10]Light[11]Cyan"},
      {"`1`2x", "[1]`2x"},
      {"a`zb`", "ab"},
      {"end`%", "end[15]"},
      {"`@`#`$", "[12]`#[14]"},
      {"  padded`9  ", "  padded[9]  "},
  };
  for (const auto &c : cases) {
    resetWorld();
    Text t = toText(c.text);
    writeCodedToConsole(&t);
    EXPECT_EQ(shown(fake.console), shown(c.expected)) << c.text;
  }
}

// ---- text routines ----

TEST_F(Tolvane, TrimRightRemovesOnlyTrailingBlanks) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"    ", ""},
      {"  ab  ", "  ab"},
      {"a b", "a b"},
      {"tab\t", "tab\t"},
      {"x \t ", "x \t"},
      {std::string(255, ' '), ""},
      {std::string(254, ' ') + "z", std::string(254, ' ') + "z"},
  };
  for (const auto &c : cases) {
    Text in = toText(c.in), out;
    trimRight(&in, &out);
    EXPECT_EQ(shown(fromText(out)), shown(c.out)) << shown(c.in);
  }
}

TEST_F(Tolvane, LongToTextGivesPlainDecimal) {
  struct Case {
    long value;
    const char *text;
  } cases[] = {
      {0, "0"},
      {-5, "-5"},
      {7, "7"},
      {10, "10"},
      {32767, "32767"},
      {32768, "32768"},
      {-32768, "-32768"},
      {2147483647L, "2147483647"},
      {-2147483647L - 1, "-2147483648"},
  };
  for (const auto &c : cases) {
    Text out;
    longToText(c.value, &out);
    EXPECT_EQ(fromText(out), c.text);
  }
}

}  // namespace
