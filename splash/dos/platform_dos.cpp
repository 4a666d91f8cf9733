// The PC facilities of splash on real-mode DOS: BIOS video (INT 10h) and keyboard
// (INT 16h) services, the colour text buffer at B800:0000, the CRT controller at
// 3D4h/3D5h and Input Status #1 at 3DAh, the break interrupt 1Bh and DOS's program end
// (INT 21h). The program runs as a .COM, so DS = ES = SS = CS; every routine that loads
// another segment into ES puts it back before returning, since compiled code relies on
// ES = DS for its own string instructions.
#include "platform.h"

// Where the break handler stores its 1 (first, the handler reads it by this record's
// assembler name), and the INT 1Bh vector it displaced.
struct BreakState {
  unsigned short flagAddress;
  unsigned short previousOffset;
  unsigned short previousSegment;
  bool installed;
};

static BreakState breakState asm("splashBreakState");

// The break handler. It is entered with whatever DS the interrupted code had, so it
// reaches the flag through CS, which is the program's own segment.
asm(".pushsection .text\n"
    ".code16\n"
    ".globl splashBreakHandler\n"
    "splashBreakHandler:\n"
    "    pushw %bx\n"
    "    movw %cs:splashBreakState, %bx\n"
    "    movb $1, %cs:(%bx)\n"
    "    popw %bx\n"
    "    iretw\n"
    ".code16gcc\n"
    ".popsection\n");

extern "C" void splashBreakHandler();

// Entered from the start-up code once the stack and .bss are ready.
extern "C" [[noreturn]] void comMain() {
  runSplash();
  programEnd(0);
}

// A BIOS that knows the service answers with AL = 1Ah; others leave AX as it was.
bool biosActiveDisplay(unsigned char *code) {
  unsigned short ax = 0x1A00;
  unsigned short bx = 0;
  asm volatile("int $0x10" : "+a"(ax), "+b"(bx) : : "cc");
  *code = static_cast<unsigned char>(bx);
  return static_cast<unsigned char>(ax) == 0x1A;
}

unsigned char biosVideoMode() {
  unsigned short ax = 0x0F00;
  asm volatile("int $0x10" : "+a"(ax) : : "ebx", "cc");
  return static_cast<unsigned char>(ax);
}

void biosSetTextMode3() {
  unsigned short ax = 0x0003;
  asm volatile("int $0x10" : "+a"(ax) : : "cc", "memory");
}

void biosSetCursorShape(unsigned short shape) {
  unsigned short ax = 0x0100;
  asm volatile("int $0x10" : "+a"(ax) : "c"(shape) : "cc");
}

unsigned char biosAttributeUnderCursor() {
  unsigned short ax = 0x0800;
  asm volatile("int $0x10" : "+a"(ax) : "b"(0) : "cc");
  return static_cast<unsigned char>(ax >> 8);
}

void biosWriteCharAttr(unsigned char character, unsigned char attribute) {
  unsigned short ax = static_cast<unsigned short>(0x0900 | character);
  unsigned short bx = attribute;
  asm volatile("int $0x10" : "+a"(ax) : "b"(bx), "c"(1) : "cc", "memory");
}

void biosGetCursor(unsigned char *row, unsigned char *column) {
  unsigned short ax = 0x0300;
  unsigned short cx, dx;
  asm volatile("int $0x10" : "+a"(ax), "=c"(cx), "=d"(dx) : "b"(0) : "cc");
  *row = static_cast<unsigned char>(dx >> 8);
  *column = static_cast<unsigned char>(dx);
}

void biosSetCursor(unsigned char row, unsigned char column) {
  unsigned short ax = 0x0200;
  unsigned short dx = static_cast<unsigned short>(row << 8 | column);
  asm volatile("int $0x10" : "+a"(ax) : "b"(0), "d"(dx) : "cc");
}

// Some BIOSes lose BP when the teletype scrolls the screen.
void biosTeletype(unsigned char character) {
  unsigned short ax = static_cast<unsigned short>(0x0E00 | character);
  asm volatile("pushl %%ebp\n\tint $0x10\n\tpopl %%ebp" : "+a"(ax) : "b"(0x0007) : "cc", "memory");
}

// rep stosb through ES = B800h; DI and CX carry the 16-bit offset and count.
void textBufferFill(unsigned offset, unsigned char value, unsigned count) {
  asm volatile(
      "pushw %%es\n\t"
      "movw $0xB800, %%dx\n\t"
      "movw %%dx, %%es\n\t"
      "rep stosb\n\t"
      "popw %%es"
      : "+D"(offset), "+c"(count)
      : "a"(value)
      : "edx", "memory");
}

// rep movsb from DS:SI to B800h:DI.
void textBufferCopy(unsigned offset, const unsigned char *bytes, unsigned count) {
  asm volatile(
      "pushw %%es\n\t"
      "movw $0xB800, %%dx\n\t"
      "movw %%dx, %%es\n\t"
      "rep movsb\n\t"
      "popw %%es"
      : "+D"(offset), "+S"(bytes), "+c"(count)
      :
      : "edx", "memory");
}

void crtcWrite(unsigned char index, unsigned char value) {
  unsigned short word = static_cast<unsigned short>(value << 8 | index);
  asm volatile("outw %0, %1" : : "a"(word), "d"(static_cast<unsigned short>(0x3D4)));
}

bool inVerticalRetrace() {
  unsigned char status;
  asm volatile("inb %1, %0" : "=a"(status) : "d"(static_cast<unsigned short>(0x3DA)));
  return (status & 0x08) != 0;
}

// ZF clear means a keystroke is waiting in AX.
bool biosKeyCheck(unsigned short *keystroke) {
  unsigned short ax = 0x0100;
  bool none;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "memory");
  if (none) return false;
  *keystroke = ax;
  return true;
}

unsigned short biosKeyRead() {
  unsigned short ax = 0x0000;
  asm volatile("int $0x16" : "+a"(ax) : : "cc", "memory");
  return ax;
}

// DOS functions 35h (get vector, into ES:BX) and 25h (set vector from DS:DX).
void installBreakHandler(volatile unsigned char *flag) {
  if (breakState.installed) return;
  breakState.flagAddress = static_cast<unsigned short>(reinterpret_cast<unsigned long>(flag));
  unsigned short ax = 0x351B;
  unsigned short bx, es;
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %%cx\n\t"
      "popw %%es"
      : "+a"(ax), "=b"(bx), "=c"(es)
      :
      : "cc");
  breakState.previousOffset = bx;
  breakState.previousSegment = es;
  ax = 0x251B;
  asm volatile(
      "int $0x21"
      : "+a"(ax)
      : "d"(static_cast<unsigned short>(reinterpret_cast<unsigned long>(&splashBreakHandler)))
      : "cc", "memory");
  breakState.installed = true;
}

void restoreBreakHandler() {
  if (!breakState.installed) return;
  unsigned short ax = 0x251B;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %%cx, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax)
      : "c"(breakState.previousSegment), "d"(breakState.previousOffset)
      : "cc", "memory");
  breakState.installed = false;
}

// The handler goes back here too, so no way out can leave INT 1Bh pointing into freed memory.
void programEnd(unsigned char status) {
  restoreBreakHandler();
  asm volatile("int $0x21" : : "a"(static_cast<unsigned short>(0x4C00 | status)) : "memory");
  for (;;) {
  }
}
