// A small program on the platform layer, built as STANDIN.COM until the report logic is in
// the tree: it writes two coloured lines, counts the 240-byte records of players.dat
// (opened for reading and writing), writes the count and the clock into REPORT.TXT and ends
// with the run-time error line and the error number on the first failure.
#include "../platform.h"

namespace {

void say(const char *text, unsigned char colour)
{
    unsigned n = 0;
    while (text[n]) ++n;
    consoleSetColour(colour);
    consoleWrite(reinterpret_cast<const unsigned char *>(text), n);
}

[[noreturn]] void fail(unsigned error)
{
    unsigned char line[] = "Runtime error 000 at 0000:0000.\r\n";
    line[14] = static_cast<unsigned char>('0' + error / 100 % 10);
    line[15] = static_cast<unsigned char>('0' + error / 10 % 10);
    line[16] = static_cast<unsigned char>('0' + error % 10);
    stdoutWrite(line, sizeof line - 1);
    programEnd(static_cast<unsigned char>(error));
}

void check(unsigned error)
{
    if (error) fail(error);
}

unsigned char *putNumber(unsigned char *at, unsigned long value)
{
    unsigned char digits[10];
    unsigned n = 0;
    do digits[n++] = static_cast<unsigned char>('0' + value % 10); while (value /= 10);
    while (n) *at++ = digits[--n];
    return at;
}

unsigned char record[240];

}  // namespace

void runTolvane()
{
    platformStart();
    say("\xDA\xC4\xC4 stand-in", 9);
    consoleLineEnd();
    PlatformFile players;
    static const unsigned char name[] = "players.dat";
    check(fileOpenReadWrite(name, sizeof name - 1, true, &players));
    unsigned long count = 0;
    for (;;) {
        unsigned long size = 0;
        check(fileSize(players, &size));
        if (count * 240 >= size) break;
        unsigned got = 0;
        check(fileRead(players, record, sizeof record, &got));
        if (got < sizeof record) fail(100);
        ++count;
    }
    check(fileClose(players));
    ClockReading now;
    clockRead(&now);
    unsigned char text[64];
    unsigned char *at = putNumber(text, count);
    *at++ = ' ';
    at = putNumber(at, now.year);
    *at++ = '-';
    at = putNumber(at, now.month);
    *at++ = '-';
    at = putNumber(at, now.day);
    *at++ = ' ';
    at = putNumber(at, now.hour);
    *at++ = ':';
    at = putNumber(at, now.minute);
    *at++ = '\r';
    *at++ = '\n';
    PlatformFile report;
    static const unsigned char reportName[] = "REPORT.TXT";
    check(fileCreate(reportName, sizeof reportName - 1, &report));
    unsigned written = 0;
    check(fileWrite(report, text, static_cast<unsigned>(at - text), &written));
    check(fileClose(report));
    say("\xB3 done", 14);
    consoleLineEnd();
    programEnd(breakRequested() ? 255 : 0);
}
