// Test helper for the DOSBox runs of SPLASH.COM. "KEYPLAN tick:what ..." stays resident
// on the user timer tick (INT 1Ch) and, counting ticks from its own start, puts
// keystrokes into the BIOS keyboard buffer (K:xxxx, scan code and character in hex),
// raises a keyboard break as the BIOS does for Ctrl-Break (B: INT 1Bh, then a 0000h
// keystroke), notes the CRT controller's window registers (S), or paints the cell under
// the cursor in an attribute (A:xx, hex; meant for tick 0). For every keystroke it
// notes the tick at which the buffer was next seen empty. Events at tick 0 happen before
// it returns, so before the next program starts. "KEYPLAN DUMP" later finds the resident
// copy through the INT 1Ch vector and writes PLAN.TXT (what happened, and the display and
// keyboard state now) and SCREEN.BIN (the first 4000 bytes of the text buffer: B000h in
// the monochrome mode 7, else B800h).
// "KEYPLAN LEAVE kib" stays resident holding all of its memory but kib KiB, the most the
// next program then gets.
// One timed action, and the ticks at which it happened and its keystroke was taken.
struct PlanEvent {
  unsigned short tick;
  unsigned char kind;
  unsigned short keystroke;
  unsigned short doneAt;
  unsigned short emptyAt;
};

// The resident record that DUMP reads back; the same binary gives it the same offset.
struct Plan {
  char signature[4];
  unsigned short elapsed;
  unsigned char eventCount;
  PlanEvent events[8];
  unsigned char snapshot[3];
  unsigned short breakOffset, breakSegment;
};

static Plan plan asm("keyPlanRecord");
static unsigned short previousTick[2] asm("keyPlanPrevious");
__attribute__((used)) static unsigned char residentStack[512] asm("keyPlanStack");
static char line[600];
static unsigned lineLength;

const unsigned short never = 0xFFFF;

// The timer hook: runs on a stack of its own (the interrupted program's SS need not be
// ours) with DS = ES = CS, then chains to the previous handler.
asm(".pushsection .text\n"
    ".code16\n"
    "keyPlanTick:\n"
    "    pushw %ds\n"
    "    pushw %es\n"
    "    pushal\n"
    "    movw %ss, %cs:keyPlanSavedSs\n"
    "    movl %esp, %cs:keyPlanSavedEsp\n"
    "    movw %cs, %ax\n"
    "    movw %ax, %ss\n"
    "    movl $keyPlanStack+512, %esp\n"
    "    movw %ax, %ds\n"
    "    movw %ax, %es\n"
    "    cld\n"
    "    calll keyPlanStep\n"
    "    movw %cs:keyPlanSavedSs, %ss\n"
    "    movl %cs:keyPlanSavedEsp, %esp\n"
    "    popal\n"
    "    popw %es\n"
    "    popw %ds\n"
    "    ljmpw *%cs:keyPlanPrevious\n"
    ".code16gcc\n"
    ".popsection\n"
    ".pushsection .bss\n"
    ".balign 4\n"
    "keyPlanSavedEsp: .space 4\n"
    "keyPlanSavedSs: .space 2\n"
    ".popsection\n");

extern "C" void keyPlanTick();

static unsigned short ownSegment() {
  unsigned short segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

static unsigned char peekByte(unsigned short segment, unsigned short offset) {
  unsigned char value;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%%bx), %0" : "=q"(value) : "r"(segment), "b"(offset));
  return value;
}

static unsigned short peekWord(unsigned short segment, unsigned short offset) {
  return static_cast<unsigned short>(peekByte(segment, offset) | peekByte(segment, offset + 1)
                                                                     << 8);
}

static void pokeWord(unsigned short segment, unsigned short offset, unsigned short value) {
  asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%%bx)"
               :
               : "r"(segment), "b"(offset), "r"(value)
               : "memory");
}

static bool keyboardEmpty() { return peekWord(0x40, 0x1A) == peekWord(0x40, 0x1C); }

// Appends a keystroke at the tail of the BIOS buffer, as the keyboard interrupt does.
static void stuffKey(unsigned short keystroke) {
  unsigned short tail = peekWord(0x40, 0x1C);
  unsigned short next = static_cast<unsigned short>(tail + 2);
  if (next == peekWord(0x40, 0x82)) next = peekWord(0x40, 0x80);
  if (next == peekWord(0x40, 0x1A)) return;
  pokeWord(0x40, tail, keystroke);
  pokeWord(0x40, 0x1C, next);
}

static unsigned char portIn(unsigned short port) {
  unsigned char value;
  asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
  return value;
}

static void portOut(unsigned short port, unsigned char value) {
  asm volatile("outb %0, %1" : : "a"(value), "d"(port));
}

// Reads a CRT controller register and leaves the index register as it was.
static unsigned char crtcRead(unsigned char index) {
  unsigned char saved = portIn(0x3D4);
  portOut(0x3D4, index);
  unsigned char value = portIn(0x3D5);
  portOut(0x3D4, saved);
  return value;
}

// Acts at the event's tick; the break comes with the 0000h keystroke that ends a key wait.
static void runEvent(PlanEvent *event) {
  if (event->kind == 'S') {
    plan.snapshot[0] = crtcRead(0x0C);
    plan.snapshot[1] = crtcRead(0x0D);
    plan.snapshot[2] = crtcRead(0x08);
  } else if (event->kind == 'B') {
    asm volatile("int $0x1B" : : : "memory");
    stuffKey(0);
  } else if (event->kind == 'A') {
    asm volatile("int $0x10" : : "a"(0x0920), "b"(event->keystroke), "c"(1) : "cc", "memory");
  } else {
    stuffKey(event->keystroke);
  }
  event->doneAt = plan.elapsed;
}

// One timer tick: due events, then the first empty buffer after each keystroke.
extern "C" void keyPlanStep() {
  plan.elapsed++;
  bool empty = keyboardEmpty();
  for (unsigned i = 0; i < plan.eventCount; i++) {
    PlanEvent *event = &plan.events[i];
    if (event->doneAt == never) {
      if (event->tick == plan.elapsed) runEvent(event);
    } else if (event->kind != 'S' && event->emptyAt == never && empty) {
      event->emptyAt = plan.elapsed;
    }
  }
}

static void dosCall(unsigned short ax, unsigned short bx, unsigned short cx, unsigned short dx) {
  asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "cc", "memory");
}

[[noreturn]] static void quit(unsigned char status) {
  dosCall(static_cast<unsigned short>(0x4C00 | status), 0, 0, 0);
  for (;;) {
  }
}

static unsigned hexValue(const char *text, unsigned *at) {
  unsigned value = 0;
  for (;;) {
    char c = text[*at];
    if (c >= '0' && c <= '9')
      value = value * 16 + (c - '0');
    else if (c >= 'A' && c <= 'F')
      value = value * 16 + (c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      value = value * 16 + (c - 'a' + 10);
    else
      return value;
    ++*at;
  }
}

static unsigned decimalValue(const char *text, unsigned *at) {
  unsigned value = 0;
  while (text[*at] >= '0' && text[*at] <= '9') value = value * 10 + (text[(*at)++] - '0');
  return value;
}

// The command tail: "tick:K:xxxx", "tick:A:xx", "tick:B" and "tick:S" separated by blanks.
static bool parsePlan(const char *text) {
  unsigned at = 0;
  for (;;) {
    while (text[at] == ' ') at++;
    if (text[at] == 0) return plan.eventCount > 0;
    if (plan.eventCount == 8) return false;
    PlanEvent *event = &plan.events[plan.eventCount++];
    event->tick = static_cast<unsigned short>(decimalValue(text, &at));
    if (text[at++] != ':') return false;
    event->kind = static_cast<unsigned char>(text[at++]);
    if (event->kind == 'K' || event->kind == 'A') {
      if (text[at++] != ':') return false;
      event->keystroke = static_cast<unsigned short>(hexValue(text, &at));
    } else if (event->kind != 'B' && event->kind != 'S') {
      return false;
    }
    event->doneAt = never;
    event->emptyAt = never;
  }
}

static void getVector(unsigned char number, unsigned short *offset, unsigned short *segment) {
  unsigned short ax = static_cast<unsigned short>(0x3500 | number), bx, es;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%cx\n\tpopw %%es"
               : "+a"(ax), "=b"(bx), "=c"(es)
               :
               : "cc");
  *offset = bx;
  *segment = es;
}

static void install(const char *text) {
  plan.signature[0] = 'K';
  plan.signature[1] = 'P';
  plan.signature[2] = 'L';
  plan.signature[3] = 'N';
  if (!parsePlan(text)) quit(1);
  getVector(0x1B, &plan.breakOffset, &plan.breakSegment);
  for (unsigned i = 0; i < plan.eventCount; i++)
    if (plan.events[i].tick == 0) runEvent(&plan.events[i]);
  getVector(0x1C, &previousTick[0], &previousTick[1]);
  dosCall(0x251C, 0, 0, static_cast<unsigned short>(reinterpret_cast<unsigned long>(&keyPlanTick)));
  extern char __bss_end[];
  unsigned paragraphs =
      (static_cast<unsigned>(reinterpret_cast<unsigned long>(__bss_end)) + 15) / 16;
  dosCall(0x3100, 0, 0, static_cast<unsigned short>(paragraphs));
}

[[noreturn]] static void leaveMemory(const char *text) {
  unsigned at = 0;
  while (text[at] == ' ') at++;
  unsigned short kib = static_cast<unsigned short>(decimalValue(text, &at));
  unsigned short end, segment;
  asm("movw 2, %0\n\tmovw %%cs, %1" : "=r"(end), "=r"(segment));  // PSP word 2: past our block
  dosCall(0x3100, 0, 0, static_cast<unsigned short>(end - segment - kib * 64));
  quit(1);
}

static void put(const char *text) {
  while (*text) line[lineLength++] = *text++;
}

static void putHex(unsigned value, unsigned digits) {
  while (digits--) line[lineLength++] = "0123456789ABCDEF"[value >> (digits * 4) & 15];
}

static void putDecimal(unsigned value) {
  char digits[6];
  unsigned n = 0;
  do digits[n++] = static_cast<char>('0' + value % 10);
  while (value /= 10);
  while (n) line[lineLength++] = digits[--n];
}

// Creates name and writes count bytes of segment:offset into it.
static void writeFile(const char *name, unsigned short segment, unsigned short offset,
                      unsigned count) {
  unsigned short ax = 0x3C00, handle;
  unsigned short dx = static_cast<unsigned short>(reinterpret_cast<unsigned long>(name));
  asm volatile("int $0x21" : "+a"(ax) : "c"(0), "d"(dx) : "cc", "memory");
  handle = ax;
  ax = 0x4000;
  asm volatile("pushw %%ds\n\tmovw %4, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "b"(handle), "c"(count), "d"(offset), "r"(segment)
               : "cc", "memory");
  dosCall(0x3E00, handle, 0, 0);
}

static void dump() {
  unsigned short offset, segment;
  getVector(0x1C, &offset, &segment);
  unsigned short here = static_cast<unsigned short>(reinterpret_cast<unsigned long>(&plan));
  unsigned char *copy = reinterpret_cast<unsigned char *>(&plan);
  for (unsigned i = 0; i < sizeof plan; i++)
    copy[i] = peekByte(segment, static_cast<unsigned short>(here + i));
  if (plan.signature[0] != 'K' || plan.signature[3] != 'N') {
    put("resident=none\r\n");
    plan.eventCount = 0;
  }
  unsigned short ax = 0x0F00, cx = 0, dx = 0;
  asm volatile("int $0x10" : "+a"(ax) : : "ebx", "cc");
  unsigned char mode = static_cast<unsigned char>(ax & 0x7F);
  put("mode=");
  putHex(ax & 0xFF, 2);
  ax = 0x0300;
  asm volatile("int $0x10" : "+a"(ax), "=c"(cx), "=d"(dx) : "b"(0) : "cc");
  put("\r\ncursor=");
  putHex(cx, 4);
  put("\r\nat=");
  putHex(dx, 4);
  put("\r\ncrtc=");
  putHex(crtcRead(0x0C), 2);
  putHex(crtcRead(0x0D), 2);
  put(" ");
  putHex(crtcRead(0x08), 2);
  put("\r\nkeyboardEmpty=");
  putDecimal(keyboardEmpty());
  unsigned short breakOffset, breakSegment;
  getVector(0x1B, &breakOffset, &breakSegment);
  put("\r\nbreakVectorKept=");
  putDecimal(breakOffset == plan.breakOffset && breakSegment == plan.breakSegment);
  put("\r\nelapsed=");
  putDecimal(plan.elapsed);
  for (unsigned i = 0; i < plan.eventCount; i++) {
    PlanEvent *event = &plan.events[i];
    put("\r\nevent=");
    putDecimal(event->tick);
    put(" ");
    line[lineLength++] = static_cast<char>(event->kind);
    put(" done=");
    putDecimal(event->doneAt);
    if (event->kind == 'A') {
    } else if (event->kind == 'S') {
      put(" crtc=");
      putHex(plan.snapshot[0], 2);
      putHex(plan.snapshot[1], 2);
      put(" ");
      putHex(plan.snapshot[2], 2);
    } else {
      // A keystroke taken in the tick the dump runs in is counted as taken now.
      if (event->doneAt != never && event->emptyAt == never && keyboardEmpty())
        event->emptyAt = plan.elapsed;
      put(" empty=");
      putDecimal(event->emptyAt);
    }
  }
  put("\r\n");
  writeFile("PLAN.TXT", ownSegment(),
            static_cast<unsigned short>(reinterpret_cast<unsigned long>(line)), lineLength);
  writeFile("SCREEN.BIN", mode == 7 ? 0xB000 : 0xB800, 0, 4000);
}

extern "C" [[noreturn]] void comMain() {
  char tail[128];
  unsigned length = peekByte(ownSegment(), 0x80);
  for (unsigned i = 0; i < length; i++)
    tail[i] = static_cast<char>(peekByte(ownSegment(), static_cast<unsigned short>(0x81 + i)));
  tail[length] = 0;
  unsigned at = 0;
  while (tail[at] == ' ') at++;
  if (tail[at] == 'D' && tail[at + 1] == 'U' && tail[at + 2] == 'M' && tail[at + 3] == 'P')
    dump();
  else if (tail[at] == 'L' && tail[at + 1] == 'E' && tail[at + 2] == 'A' && tail[at + 3] == 'V' &&
           tail[at + 4] == 'E')
    leaveMemory(tail + at + 5);
  else
    install(tail);
  quit(0);
  for (;;) {
  }
}
