// The outside world of tolvane under real-mode DOS. The logic calls the routines of
// platform.h; they reach DOS through INT 21h (files, standard output, clock, vectors,
// exit), the video BIOS through INT 10h (the transcript, drawn on the screen cell by cell
// at a cursor tracked here) and the keyboard BIOS through INT 16h. Three interrupt
// handlers live here too: INT 1Bh (Ctrl-Break) and INT 23h (DOS Ctrl-C) only set the break
// flag; INT 24h answers every critical error with "fail" and notes the device's code, so a
// failing call returns to us and becomes error 150 plus that code. programEnd puts the
// three vectors back before it leaves through INT 21h 4Ch; when DOS ends the program
// itself (a critical error that allows no "fail"), the INT 24h handler puts INT 1Bh back.
#include "platform.h"

// One saved interrupt vector: offset and segment first, as the vector table holds them.
struct SavedVector {
  unsigned short offset;
  unsigned short segment;
  unsigned char number;
};

extern "C" {
// INT 1Bh first: the INT 24h handler reads its old vector from the first four bytes.
SavedVector savedVectors[3] = {{0, 0, 0x1B}, {0, 0, 0x23}, {0, 0, 0x24}};
// Written by the interrupt handlers through CS, whatever DS holds when they run.
volatile unsigned char breakFlag;
volatile unsigned char criticalSeen;
volatile unsigned short criticalCode;
void breakHandler();
void criticalHandler();

// The report being written: its path, and the new file that holds it until its close,
// named as the report with "$$$" for its extension (R.ANS as R.$$$, R as R.$$$). DOS
// renames over no file, so the close deletes the old report first; a crash between the
// two leaves the new report whole under the $$$ name, which the next run of that report
// creates afresh and puts in place. freshHandle is 0 when no report waits for its place.
unsigned char pathBuffer[80];
unsigned char reportPath[80];
unsigned char freshPath[84];
unsigned short freshHandle;
unsigned short makeFreshName();
unsigned short closeFresh();
void dropFresh();
void abandonFresh();
}

asm(R"(
    .text
breakHandler:
    movb    $1, %cs:breakFlag
    iretw
# AL = 3 asks DOS to fail the call (error 83). Where the call allows no fail (AH bit 3
# clear), DOS ends the program as for "abort" and puts back INT 22h-24h from the PSP but
# not INT 1Bh; that one goes back here, straight into the vector table (INT 21h 25h is
# not allowed inside INT 24h), and the answer is abort.
criticalHandler:
    movw    %di, %cs:criticalCode
    movb    $1, %cs:criticalSeen
    movb    $3, %al
    testb   $0x08, %ah
    jnz     1f
    pushw   %ds
    pushw   %bx
    xorw    %bx, %bx
    movw    %bx, %ds
    cli
    movw    %cs:savedVectors, %bx
    movw    %bx, 0x1B*4
    movw    %cs:savedVectors+2, %bx
    movw    %bx, 0x1B*4+2
    popw    %bx
    popw    %ds
    movb    $2, %al
1:  iretw

# pathBuffer into reportPath, and into freshPath with ".$$$" for its extension (after the
# last dot that follows the last drive or folder separator, or at the end). AX: the offset
# of freshPath's NUL.
makeFreshName:
    pushw   %si
    pushw   %di
    pushw   %bx
    movw    $pathBuffer, %si
    movw    $reportPath, %di
    movw    $freshPath, %bx
    xorw    %dx, %dx
1:  lodsb
    stosb
    movb    %al, (%bx)
    cmpb    $'.', %al
    jne     2f
    movw    %bx, %dx
2:  cmpb    $'\\', %al
    je      3f
    cmpb    $'/', %al
    je      3f
    cmpb    $':', %al
    jne     4f
3:  xorw    %dx, %dx
4:  incw    %bx
    testb   %al, %al
    jnz     1b
    decw    %bx
    testw   %dx, %dx
    jnz     5f
    movw    %bx, %dx
5:  movw    %dx, %bx
    movl    $0x2424242e, (%bx)
    movb    $0, 4(%bx)
    leaw    4(%bx), %ax
    popw    %bx
    popw    %di
    popw    %si
    retl

# The new file is closed (3Eh); then the old report goes (41h), whatever the outcome
# (read-only, missing), and the new file takes its name (56h: DS:DX the old name, ES:DI the
# new). The rename is judged, not the delete: it fails wherever the old report stayed. AX
# is 0, or the error of the close or the rename, with the new file deleted.
closeFresh:
    movb    $0, criticalSeen
    pushw   %bx
    movw    freshHandle, %bx
    movb    $0x3e, %ah
    int     $0x21
    popw    %bx
    jc      1f
    movw    $reportPath, %dx
    movb    $0x41, %ah
    int     $0x21
    pushw   %di
    movw    $reportPath, %di
    movw    $freshPath, %dx
    movb    $0x56, %ah
    int     $0x21
    popw    %di
    jnc     2f
1:  pushw   %ax
    call    dropFresh
    popw    %ax
    retl
2:  xorw    %ax, %ax
    retl

# The run ends before its report is in place: the new file is closed and deleted.
abandonFresh:
    pushw   %bx
    movw    freshHandle, %bx
    movb    $0x3e, %ah
    int     $0x21
    popw    %bx
dropFresh:
    movw    $freshPath, %dx
    movb    $0x41, %ah
    int     $0x21
    retl
)");

namespace {

// The console: video page, screen size, cursor and attribute, kept here so that a write
// needs no BIOS query.
struct DosConsole {
  unsigned char page;
  unsigned char columns;
  unsigned char rows;
  unsigned char row;
  unsigned char column;
  unsigned char attribute;
};
DosConsole console;

bool vectorsHooked;

// The files the run reads or looked for (tolvane.cfg, varnock.cfg, players.dat) by the
// names DOS gives them, so that a report path naming one is told however it is spelled.
unsigned char guardedNames[3][128];
unsigned guardedCount;

// pathBuffer (above): DOS accepts a path of at most 79 bytes plus its NUL.

// The register image of one INT 21h or INT 10h call.
struct DosRegisters {
  unsigned short ax;
  unsigned short bx;
  unsigned short cx;
  unsigned short dx;
};

// Every DOS service the program uses goes through here, with DS = ES = our segment.
bool dosCall(DosRegisters *r) {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(r->ax), "+b"(r->bx), "+c"(r->cx), "+d"(r->dx), "=@ccc"(carry)
               :
               : "memory");
  return carry;
}

// A failed call's AX, or 150 plus the device code when INT 24h was raised on the way.
[[gnu::noinline]] unsigned dosError(unsigned short ax) {
  if (criticalSeen) {
    criticalSeen = 0;
    return errorDeviceBase + (criticalCode & 0xFFu);
  }
  return ax;
}

// Runs one file service and turns a carry into the program's error number.
unsigned fileService(DosRegisters *r) {
  criticalSeen = 0;
  if (dosCall(r)) return dosError(r->ax);
  return 0;
}

// The low 16 bits of a near pointer: the offset DOS wants in DX.
unsigned short nearOffset(const void *p) {
  return static_cast<unsigned short>(reinterpret_cast<unsigned long>(p));
}

// Cuts the path at a NUL or after 79 bytes and ends it with a NUL, as DOS needs.
const unsigned char *dosPath(const unsigned char *path, unsigned length) {
  unsigned n = 0;
  while (n < length && n < 79 && path[n] != 0) {
    pathBuffer[n] = path[n];
    ++n;
  }
  pathBuffer[n] = 0;
  return pathBuffer;
}

// Reads (3Fh) and writes (40h) take the same registers and give the count in AX. A
// count of zero never reaches DOS: a write of zero bytes truncates the file there.
unsigned transfer(unsigned short service, PlatformFile file, const unsigned char *buffer,
                  unsigned count, unsigned *done) {
  *done = 0;
  if (count == 0) return 0;
  DosRegisters r = {service, static_cast<unsigned short>(file), static_cast<unsigned short>(count),
                    nearOffset(buffer)};
  unsigned error = fileService(&r);
  if (error == 0) *done = r.ax;
  return error;
}

// The opens and the create differ only in the service in AX: 3Dh with the access mode in
// AL, or 3Ch (CX = 0: no attributes).
unsigned openService(unsigned short service, const unsigned char *path, unsigned length,
                     PlatformFile *file) {
  DosRegisters r = {service, 0, 0, nearOffset(dosPath(path, length))};
  unsigned error = fileService(&r);
  if (error == 0) *file = r.ax;
  return error;
}

// INT 21h 60h: the name DOS itself uses for a path (drive, whole directory chain, upper
// case, "." and ".." resolved) into a buffer of 128 bytes; false when DOS gives none.
bool canonicalName(const unsigned char *path, unsigned length, unsigned char *name) {
  unsigned short ax = 0x6000;
  bool carry;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(carry)
               : "S"(nearOffset(dosPath(path, length))), "D"(nearOffset(name))
               : "memory");
  return !carry;
}

bool sameName(const unsigned char *a, const unsigned char *b) {
  for (unsigned i = 0; i < 128; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// Found or not, the name is kept: a report created there would be found in its place.
// The three files are looked for in turn before the first report (tolvane.cfg,
// varnock.cfg, players.dat), so the player file's later opens find the table full.
void guardFile(const unsigned char *path, unsigned length) {
  if (guardedCount < 3 && canonicalName(path, length, guardedNames[guardedCount])) ++guardedCount;
}

// DOS hands the vector back in ES:BX; ES must be ours again for the compiled code.
unsigned short getVectorSegment(unsigned char number, unsigned short *offset) {
  unsigned short segment;
  unsigned short ax = static_cast<unsigned short>(0x3500 | number);
  asm volatile("pushw %%es\n\tint $0x21\n\tmov %%es, %0\n\tpopw %%es"
               : "=r"(segment), "=b"(*offset), "+a"(ax)
               :
               : "memory");
  return segment;
}

// DOS takes the new vector from DS:DX, so DS is lent out for the one call.
void setVector(unsigned char number, unsigned short segment, unsigned short offset) {
  unsigned short ax = static_cast<unsigned short>(0x2500 | number);
  asm volatile("pushw %%ds\n\tmov %1, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "r"(segment), "d"(offset)
               : "memory");
}

// Our handlers live in this one segment.
unsigned short codeSegment() {
  unsigned short segment;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

// Break keys and critical errors come to us from now on; programEnd puts them back.
void hookVectors() {
  unsigned short cs = codeSegment();
  for (SavedVector &v : savedVectors) {
    v.segment = getVectorSegment(v.number, &v.offset);
    void (*handler)() = v.number == 0x24 ? criticalHandler : breakHandler;
    setVector(v.number, cs, nearOffset(reinterpret_cast<const void *>(handler)));
  }
  vectorsHooked = true;
}

// One INT 10h call. Some video BIOSes lose BP, SI and DI in their scroll service, so
// those are saved or given up too.
void videoService(DosRegisters *r) {
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp"
               : "+a"(r->ax), "+b"(r->bx), "+c"(r->cx), "+d"(r->dx)
               :
               : "esi", "edi", "memory");
}

unsigned short videoCall(unsigned short ax, unsigned short bx, unsigned short cx,
                         unsigned short dx) {
  DosRegisters r = {ax, bx, cx, dx};
  videoService(&r);
  return r.ax;
}

// The BIOS writes a glyph where its cursor is, and the user sees the cursor there.
void placeCursor() {
  videoCall(0x0200, static_cast<unsigned short>(console.page << 8), 0,
            static_cast<unsigned short>(console.row << 8 | console.column));
}

// Down one row; on the bottom row the screen moves up and the new row is blank in the
// current colours.
void lineFeed() {
  if (console.row + 1u < console.rows) {
    ++console.row;
    return;
  }
  videoCall(0x0601, static_cast<unsigned short>(console.attribute << 8), 0,
            static_cast<unsigned short>((console.rows - 1u) << 8 | (console.columns - 1u)));
}

// Shows one byte at the cursor as its glyph, or acts on bell, backspace, CR and LF. The
// BIOS cursor is moved only where a glyph is drawn and at the end of a write.
void putByte(unsigned char c) {
  switch (c) {
    case 0x07:
      videoCall(0x0E07, static_cast<unsigned short>(console.page << 8), 0, 0);
      return;
    case 0x08:
      if (console.column > 0) --console.column;
      return;
    case 0x0D:
      console.column = 0;
      return;
    case 0x0A:
      lineFeed();
      return;
    default:
      break;
  }
  placeCursor();
  videoCall(static_cast<unsigned short>(0x0900 | c),
            static_cast<unsigned short>(console.page << 8 | console.attribute), 1, 0);
  if (++console.column >= console.columns) {
    console.column = 0;
    lineFeed();
  }
}

// The BIOS data area keeps the number of text rows less one (EGA and later).
unsigned char biosRows() {
  unsigned char lastRow;
  asm volatile("mov $0x40, %%ax\n\tmov %%ax, %%fs\n\tmovb %%fs:0x84, %0"
               : "=q"(lastRow)
               :
               : "ax", "memory");
  return lastRow == 0 ? 25 : static_cast<unsigned char>(lastRow + 1);
}

// The current video mode in AL, the columns in AH and the active page through *page.
unsigned short videoMode(unsigned char *page) {
  DosRegisters r = {0x0F00, 0, 0, 0};
  videoService(&r);
  *page = static_cast<unsigned char>(r.bx >> 8);
  return r.ax;
}

// Text modes stay as they are; any graphics mode becomes 80x25 colour text.
void setUpConsole() {
  unsigned short modeInfo = videoMode(&console.page);
  unsigned char mode = modeInfo & 0x7F;
  if (!(mode <= 3 || mode == 7)) {
    videoCall(0x0003, 0, 0, 0);
    modeInfo = videoMode(&console.page);
  }
  console.columns = static_cast<unsigned char>(modeInfo >> 8);
  if (console.columns == 0) console.columns = 80;
  console.rows = biosRows();
  DosRegisters cursor = {0x0300, static_cast<unsigned short>(console.page << 8), 0, 0};
  videoService(&cursor);
  console.row = static_cast<unsigned char>(cursor.dx >> 8);
  console.column = static_cast<unsigned char>(cursor.dx & 0xFF);
  if (console.row >= console.rows) console.row = static_cast<unsigned char>(console.rows - 1);
  if (console.column >= console.columns) console.column = 0;
  unsigned short cell = videoCall(0x0800, static_cast<unsigned short>(console.page << 8), 0, 0);
  console.attribute = static_cast<unsigned char>((cell >> 8) & 0x7F);
}

// One reading of the DOS date.
struct DosDate {
  unsigned short year;
  unsigned short monthDay;
};

// The date as DOS keeps it: year, then month and day in one word for a quick compare.
DosDate readDate() {
  DosRegisters r = {0x2A00, 0, 0, 0};
  dosCall(&r);
  DosDate d = {r.cx, r.dx};
  return d;
}

// INT 21h 4400h: bit 7 of the device word is set for a character device (NUL, PRN, CON).
bool isDevice(PlatformFile file) {
  unsigned short ax = 0x4400, dx;
  asm volatile("int $0x21" : "+a"(ax), "=d"(dx) : "b"(file) : "memory");
  return (dx & 0x80) != 0;
}

// The last part of a canonical name, after its drive and folders.
[[gnu::noinline]] const unsigned char *leafOf(const unsigned char *path) {
  const unsigned char *leaf = path;
  for (; *path != 0; ++path)
    if (*path == '\\') leaf = path + 1;
  return leaf;
}

}  // namespace

void platformStart() {
  hookVectors();
  setUpConsole();
}

// Attribute bits: 7 blink (cleared), 6-4 background (kept), 3-0 foreground.
unsigned consoleSetColour(unsigned char colour) {
  console.attribute = static_cast<unsigned char>((console.attribute & 0x70) | (colour & 0x0F));
  return 0;
}

unsigned consoleWrite(const unsigned char *bytes, unsigned length) {
  for (unsigned i = 0; i < length; ++i) putByte(bytes[i]);
  placeCursor();
  return 0;
}

unsigned consoleLineEnd() {
  static const unsigned char lineEnd[2] = {0x0D, 0x0A};
  return consoleWrite(lineEnd, 2);
}

bool breakRequested() { return breakFlag != 0; }

// Neither Ctrl-Break nor our INT 23h leaves anything on the screen.
bool breakKeyShown() { return false; }

// The BIOS buffer holds what was typed ahead, and the empty key a Ctrl-Break leaves.
void flushKeyboard() {
  for (;;) {
    bool empty;
    unsigned short ax = 0x0100;
    asm volatile("int $0x16" : "+a"(ax), "=@ccz"(empty) : : "memory");
    if (empty) return;
    ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory");
  }
}

// The transcript is on the screen, which is always there.
void noticeMissingFile(const unsigned char *, unsigned, const unsigned char *, unsigned) {}

// DOS editors end every line with CR LF; a lone LF is part of the line.
bool lineFeedEndsLine() { return false; }

unsigned fileOpenRead(const unsigned char *path, unsigned length, bool, PlatformFile *file) {
  guardFile(path, length);
  return openService(0x3D00, path, length, file);
}

unsigned fileOpenReadWrite(const unsigned char *path, unsigned length, bool, PlatformFile *file) {
  guardFile(path, length);
  return openService(0x3D02, path, length, file);
}

// Two paths name the same file when DOS gives them the same canonical name; a report by
// the last name of a file the run reads is refused in any folder too, since DOS gives a
// second drive letter on the game's folder (SUBST, a second mount, a network drive) no
// identity to compare. So is a report whose extension is $$$, as DOS gives the name (cut to
// three): it would be its own new file, cut by the create and deleted by the close, and
// another report's new file. A report that is a device (NUL, PRN: DOS ignores the
// extension) is written as it is; any other goes to the new file beside it.
unsigned fileCreate(const unsigned char *path, unsigned length, PlatformFile *file) {
  unsigned char name[128];
  if (canonicalName(path, length, name)) {
    const unsigned char *leaf = leafOf(name);
    for (unsigned i = 0; i < guardedCount; ++i)
      if (sameName(leaf, leafOf(guardedNames[i]))) return errorAccessDenied;
    while (*leaf != 0 && *leaf != '.') ++leaf;
    if (sameName(leaf, reinterpret_cast<const unsigned char *>(".$$$"))) return errorAccessDenied;
  }
  // From pathBuffer, which canonicalName filled with the report's path. A name DOS would
  // cut (a 79-byte path with no extension) has no new file beside it.
  if (makeFreshName() > nearOffset(freshPath) + 79) return errorPathNotFound;
  unsigned error = openService(0x3C00, freshPath, sizeof freshPath, file);
  if (error == 0 && !isDevice(*file)) freshHandle = static_cast<unsigned short>(*file);
  return error;
}

unsigned fileRead(PlatformFile file, unsigned char *buffer, unsigned count, unsigned *got) {
  return transfer(0x3F00, file, buffer, count, got);
}

unsigned fileWrite(PlatformFile file, const unsigned char *buffer, unsigned count,
                   unsigned *written) {
  return transfer(0x4000, file, buffer, count, written);
}

// Asked of DOS at every call, so a file that grows is followed; the position goes back.
unsigned fileSize(PlatformFile file, unsigned long *size) {
  unsigned short handle = static_cast<unsigned short>(file);
  DosRegisters here = {0x4201, handle, 0, 0};
  unsigned error = fileService(&here);
  if (error) return error;
  DosRegisters end = {0x4202, handle, 0, 0};
  error = fileService(&end);
  if (error) return error;
  *size = static_cast<unsigned long>(end.dx) << 16 | end.ax;
  DosRegisters back = {0x4200, handle, here.dx, here.ax};
  return fileService(&back);
}

// The report's new file goes in place of the old one once it is closed whole.
unsigned fileClose(PlatformFile file) {
  if (file == freshHandle) {
    unsigned short failed = closeFresh();
    freshHandle = 0;
    return failed != 0 ? dosError(failed) : 0;
  }
  DosRegisters r = {0x3E00, static_cast<unsigned short>(file), 0, 0};
  return fileService(&r);
}

// DOS keeps date and time apart; see the loop for why the date is read twice.
void clockRead(ClockReading *reading) {
  // Date, time, date again: a reading that straddles midnight is taken once more.
  for (;;) {
    DosDate before = readDate();
    DosRegisters t = {0x2C00, 0, 0, 0};
    dosCall(&t);
    DosDate after = readDate();
    if (before.year != after.year || before.monthDay != after.monthDay) continue;
    reading->hour = static_cast<unsigned short>(t.cx >> 8);
    reading->minute = static_cast<unsigned short>(t.cx & 0xFF);
    reading->year = after.year;
    reading->month = static_cast<unsigned short>(after.monthDay >> 8);
    reading->day = static_cast<unsigned short>(after.monthDay & 0xFF);
    return;
  }
}

unsigned stdoutWriteLine(const unsigned char *bytes, unsigned length) {
  unsigned written = 0;
  unsigned error = fileWrite(1, bytes, length, &written);
  if (error) return error;
  return written < length ? errorShortWrite : errorNone;
}

// Entered from the start-up code once the stack and .bss are ready.
extern "C" [[noreturn]] void comMain() { runTolvane(); }

// DOS puts back INT 22h-24h from the PSP itself, but not INT 1Bh: ours go back here.
void programEnd(unsigned char status) {
  // A run that ends before its report is in place leaves the old report as it was.
  if (freshHandle != 0) abandonFresh();
  if (vectorsHooked) {
    for (const SavedVector &v : savedVectors) setVector(v.number, v.segment, v.offset);
  }
  unsigned short ax = static_cast<unsigned short>(0x4C00 | status);
  asm volatile("int $0x21" : : "a"(ax) : "memory");
  __builtin_unreachable();
}
