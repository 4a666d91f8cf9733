// DOSTOOL.COM: the test helper that the DOSBox tests run around TOLVANE.COM. It reads one
// command from its command tail (PSP offset 80h) and works on the machine state:
//   C year month day hour minute   set the DOS date and time
//   S row column attribute         fill the screen with blanks in attribute, put the cursor
//   G                              switch to graphics mode 13h
//   K count                        stay resident and raise INT 1Bh (what Ctrl-Break does)
//                                  at the count-th character written through INT 10h
//                                  09h; put a key into the keyboard buffer
//   F code                         stay resident and fail the next file create (INT 21h
//                                  3Ch) as a device failure: INT 24h is raised with that
//                                  error code, and when it answers "fail" the create
//                                  returns DOS error 83
//   A code                         as F, but INT 24h is told that "fail" is not allowed;
//                                  an answer of fail or abort then ends the program
//                                  through INT 21h 4Ch with status 0, as DOS ends it
//                                  (DOS puts back INT 22h-24h from the PSP, nothing else)
//   B                              stay resident and raise INT 23h (DOS's Ctrl-C) at the
//                                  next file read (INT 21h 3Fh), as DOS does when it
//                                  finds Ctrl-C typed during a call
//   M kib                          stay resident holding all of its memory but kib KiB,
//                                  the most the next program then gets
//   D [name]                       write SCREEN.BIN (or name): the 4000 bytes of the text buffer,
//                                  then the video mode, cursor row and column, 1 when a
//                                  key waits, and the INT 1Bh vector (offset, segment)
// It exits with status 0 on success and 1 on a failed DOS call.

asm(R"(
    .text
breakAtCharacter:
    cmpb    $0x09, %ah
    jne     1f
    cmpw    $0, %cs:breakCountdown
    je      1f
    decw    %cs:breakCountdown
    jnz     1f
    int     $0x1b
1:  ljmpw   *%cs:previousVideo

dosHook:
    cmpb    $0x3f, %ah
    jne     3f
    cmpb    $0, %cs:readBreakArmed
    je      3f
    movb    $0, %cs:readBreakArmed
    int     $0x23
3:  cmpb    $0x3c, %ah
    jne     2f
    cmpw    $0, %cs:createFailCode
    je      2f
    pushw   %di
    pushw   %ax
    movw    %cs:createFailCode, %di
    movw    $0, %cs:createFailCode
    movw    $0x3902, %ax      # a write on drive C:; fail, retry and ignore allowed
    cmpb    $0, %cs:failForbidden
    je      4f
    movb    $0x31, %ah        # retry and ignore allowed, fail not
4:  int     $0x24
    cmpb    $0, %cs:failForbidden
    jne     5f
    cmpb    $3, %al
    popw    %ax
    popw    %di
    jne     2f
    movw    $83, %ax
    stc
    lretw   $2
5:  cmpb    $2, %al           # abort, or a fail that DOS turns into abort
    popw    %ax
    popw    %di
    jb      2f
    movw    $0x4c00, %ax
    int     $0x21
2:  ljmpw   *%cs:previousDos
)");

extern "C" {
unsigned short breakCountdown;
unsigned short previousVideo[2];
void breakAtCharacter();
unsigned short createFailCode;
unsigned char failForbidden;
unsigned char readBreakArmed;
unsigned short previousDos[2];
void dosHook();
extern char __bss_end[];
}

namespace {

// The command tail: its length at PSP offset 80h, its characters from 81h.
char *tail;
unsigned tailEnd;
unsigned at;

unsigned char buffer[4008];

// The next decimal number of the command tail.
unsigned number() {
  while (at < tailEnd && (tail[at] < '0' || tail[at] > '9')) ++at;
  unsigned value = 0;
  while (at < tailEnd && tail[at] >= '0' && tail[at] <= '9')
    value = value * 10 + unsigned(tail[at++] - '0');
  return value;
}

// INT 21h with the four registers; returns the carry.
bool dos(unsigned short &ax, unsigned short &bx, unsigned short &cx, unsigned short &dx) {
  bool carry;
  asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry) : : "memory");
  return carry;
}

void video(unsigned short ax, unsigned short bx, unsigned short cx, unsigned short dx) {
  asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
}

unsigned char setClock() {
  unsigned short year = static_cast<unsigned short>(number());
  unsigned short month = static_cast<unsigned short>(number());
  unsigned short day = static_cast<unsigned short>(number());
  unsigned short hour = static_cast<unsigned short>(number());
  unsigned short minute = static_cast<unsigned short>(number());
  unsigned short ax = 0x2B00, bx = 0, cx = year, dx = static_cast<unsigned short>(month << 8 | day);
  dos(ax, bx, cx, dx);
  if ((ax & 0xFF) != 0) return 1;
  // The time goes into the BIOS tick count, which the DOS clock is read from.
  // 1193180 / 65536 ticks a second is 18 and 13532/65536; one second past the minute keeps
  // the rounding of the tick count off the minute before.
  unsigned long seconds = hour * 3600ul + minute * 60ul + 1;
  unsigned long ticks = seconds * 18 + seconds * 13532 / 65536;
  ax = 0x0100;
  cx = static_cast<unsigned short>(ticks >> 16);
  dx = static_cast<unsigned short>(ticks & 0xFFFF);
  asm volatile("int $0x1a" : "+a"(ax), "+c"(cx), "+d"(dx) : : "memory");
  return 0;
}

void fillScreen() {
  unsigned short row = static_cast<unsigned short>(number());
  unsigned short column = static_cast<unsigned short>(number());
  unsigned short attribute = static_cast<unsigned short>(number());
  video(0x0200, 0, 0, 0);
  video(0x0920, attribute, 2000, 0);
  video(0x0200, 0, 0, static_cast<unsigned short>(row << 8 | column));
}

// The next word of the command tail, ended with a NUL in place; empty at the end.
char *word() {
  while (at < tailEnd && tail[at] == ' ') ++at;
  char *start = tail + at;
  while (at < tailEnd && tail[at] != ' ') ++at;
  tail[at < tailEnd ? at++ : tailEnd] = 0;
  return start;
}

unsigned char dumpScreen() {
  unsigned char *to = buffer;
  asm volatile(
      "pushw %%ds\n\tmov $0xB800, %%ax\n\tmov %%ax, %%ds\n\txor %%si, %%si\n\t"
      "mov $4000, %%cx\n\trep movsb\n\tpopw %%ds"
      : "+D"(to)
      :
      : "ax", "cx", "si", "memory");
  unsigned short ax = 0x0F00, bx = 0;
  asm volatile("int $0x10" : "+a"(ax), "+b"(bx) : : "memory");
  buffer[4000] = static_cast<unsigned char>(ax & 0x7F);
  unsigned short cx = 0, dx = 0;
  ax = 0x0300;
  bx = 0;
  asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
  buffer[4001] = static_cast<unsigned char>(dx >> 8);
  buffer[4002] = static_cast<unsigned char>(dx & 0xFF);
  bool empty;
  ax = 0x0100;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(empty) : : "memory");
  buffer[4003] = empty ? 0 : 1;
  unsigned short segment, offset;
  ax = 0x351B;
  asm volatile("pushw %%es\n\tint $0x21\n\tmov %%es, %0\n\tpopw %%es"
               : "=r"(segment), "=b"(offset), "+a"(ax)
               :
               : "memory");
  buffer[4004] = static_cast<unsigned char>(offset & 0xFF);
  buffer[4005] = static_cast<unsigned char>(offset >> 8);
  buffer[4006] = static_cast<unsigned char>(segment & 0xFF);
  buffer[4007] = static_cast<unsigned char>(segment >> 8);
  static char screenBin[] = "SCREEN.BIN";
  char *name = word();
  if (!*name) name = screenBin;
  ax = 0x3C00;
  bx = 0;
  cx = 0;
  dx = static_cast<unsigned short>(reinterpret_cast<unsigned long>(name));
  if (dos(ax, bx, cx, dx)) return 1;
  bx = ax;
  ax = 0x4000;
  cx = sizeof buffer;
  dx = static_cast<unsigned short>(reinterpret_cast<unsigned long>(buffer));
  if (dos(ax, bx, cx, dx) || ax != sizeof buffer) return 1;
  ax = 0x3E00;
  return dos(ax, bx, cx, dx) ? 1 : 0;
}

// Puts handler on the interrupt and keeps the previous vector in previous.
void hook(unsigned char number, void (*handler)(), unsigned short *previous) {
  unsigned short segment, offset;
  unsigned short ax = static_cast<unsigned short>(0x3500 | number);
  asm volatile("pushw %%es\n\tint $0x21\n\tmov %%es, %0\n\tpopw %%es"
               : "=r"(segment), "=b"(offset), "+a"(ax)
               :
               : "memory");
  previous[0] = offset;
  previous[1] = segment;
  ax = static_cast<unsigned short>(0x2500 | number);
  unsigned short dx = static_cast<unsigned short>(reinterpret_cast<unsigned long>(handler));
  asm volatile("int $0x21" : "+a"(ax) : "d"(dx) : "memory");
}

// Ends the program and leaves it resident, hooks included.
[[noreturn]] void stayResident() {
  unsigned short paragraphs =
      static_cast<unsigned short>((reinterpret_cast<unsigned long>(__bss_end) + 15) >> 4);
  asm volatile("int $0x21" : : "a"(0x3100), "d"(paragraphs) : "memory");
  __builtin_unreachable();
}

[[noreturn]] void leaveMemory() {
  unsigned short kib = static_cast<unsigned short>(number());
  unsigned short end, segment;
  asm("movw 2, %0\n\tmovw %%cs, %1" : "=r"(end), "=r"(segment));  // PSP word 2: past our block
  unsigned short keep = static_cast<unsigned short>(end - segment - kib * 64);
  asm volatile("int $0x21" : : "a"(0x3100), "d"(keep) : "memory");
  __builtin_unreachable();
}

[[noreturn]] void breakLater() {
  breakCountdown = static_cast<unsigned short>(number());
  hook(0x10, breakAtCharacter, previousVideo);
  unsigned short ax = 0x0500;
  unsigned short cx = 0x2D78;  // x
  asm volatile("int $0x16" : "+a"(ax), "+c"(cx) : : "memory");
  stayResident();
}

[[noreturn]] void failNextCreate() {
  // The high byte keeps an error code of 0 (write-protected) armed.
  createFailCode = static_cast<unsigned short>(0x100 | number());
  hook(0x21, dosHook, previousDos);
  stayResident();
}

[[noreturn]] void breakAtNextRead() {
  readBreakArmed = 1;
  hook(0x21, dosHook, previousDos);
  stayResident();
}

}  // namespace

// Carries out the command; 0 on success, 1 on a failed DOS call or an unknown command.
unsigned char runCommand() {
  unsigned char *psp;
  asm("" : "=r"(psp) : "0"(0x80));
  tailEnd = psp[0];
  tail = reinterpret_cast<char *>(psp + 1);
  at = 0;
  while (at < tailEnd && tail[at] == ' ') ++at;
  char command = at < tailEnd ? tail[at++] : 0;
  switch (command) {
    case 'C':
    case 'c':
      return setClock();
    case 'S':
    case 's':
      fillScreen();
      return 0;
    case 'G':
    case 'g':
      video(0x0013, 0, 0, 0);
      return 0;
    case 'D':
    case 'd':
      return dumpScreen();
    case 'K':
    case 'k':
      breakLater();
    case 'F':
    case 'f':
      failNextCreate();
    case 'A':
    case 'a':
      failForbidden = 1;
      failNextCreate();
    case 'B':
    case 'b':
      breakAtNextRead();
    case 'M':
    case 'm':
      leaveMemory();
    default:
      return 1;
  }
}

// Entered from the start-up code once the stack and .bss are ready.
extern "C" [[noreturn]] void comMain() {
  unsigned short ax = static_cast<unsigned short>(0x4C00 | runCommand());
  asm volatile("int $0x21" : : "a"(ax) : "memory");
  __builtin_unreachable();
}
