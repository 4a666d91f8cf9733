// An independent statement of what tolvane must produce, written from the rules rather
// than from the program's code: the configuration line rules, the colour-code expansion
// for reports and the console, the six styles' codes and the whole report layout.
#ifndef TOLVANE_FUZZ_REFERENCE_H
#define TOLVANE_FUZZ_REFERENCE_H

#include <string>
#include <vector>

struct StyleCodes {
  std::string clear;
  std::string colours[16];
  std::string pause;
  bool plain = false;  // no codes at all (ASCII): a caller's | and @ change instead
};

// The text without its trailing blanks.
std::string trimmed(const std::string &text);

// Style 0-5: ANSI, ASCII, Avatar, Maximus, PCBoard, Wildcat.
StyleCodes referenceStyle(int style);

// The values of a file read by the line rules, one per maximum (0: read and dropped);
// lineFeedEnds: a lone LF ends a line as CR does.
std::vector<std::string> referenceLines(const std::string &file,
                                        const std::vector<unsigned> &maxima,
                                        bool lineFeedEnds = false);

// A caller's bytes as the report shows them to other callers, in colour number colour.
std::string referenceShown(const std::string &bytes, const StyleCodes &codes, int colour);

// In a style without codes, a caller's shown field with | as B3h and each @ that a board's
// code could begin at as A6h.
std::string referencePlainMarks(std::string glyphs);

// The report bytes of a text with colour codes: the sysop's own (callersColour 0) or a
// caller's, which begins in callersColour.
std::string referenceCodedReport(const std::string &text, const StyleCodes &codes, bool pad,
                                 int callersColour);

// The console events (see fuzz_platform.h) of a text with colour codes.
std::vector<int> referenceCodedConsole(const std::string &text);

// A whole report of the given style over whole records of players, at 9:07 on 3/5/1996.
std::string referenceReport(int style, const std::string &players, const std::string &bbsName);

#endif
