// DOSTOOL.COM: the test helper that the DOSBox tests run around TOLVANE.COM. It reads one
// command from its command tail (PSP offset 80h) and works on the machine state:
//   C year month day hour minute   set the DOS date and time
//   S row column attribute         fill the screen with blanks in attribute, put the cursor
//   G                              switch to graphics mode 13h
//   R name                         set the read-only attribute of a file
//   D                              write SCREEN.BIN: the 4000 bytes of the text buffer,
//                                  then the video mode, cursor row and cursor column
// It exits with status 0 on success and 1 on a failed DOS call.

asm(R"(
    .section .startup, "ax", @progbits
    .globl comStart
comStart:
    cld
    movzwl  %sp, %esp
    call    _Z8toolMainv
    movb    $0x4c, %ah
    int     $0x21
    .text
)");

namespace {

// The command tail: its length at PSP offset 80h, its characters from 81h.
char *tail;
unsigned tailEnd;
unsigned at;

unsigned char buffer[4003];

// The next decimal number of the command tail.
unsigned number()
{
    while (at < tailEnd && (tail[at] < '0' || tail[at] > '9')) ++at;
    unsigned value = 0;
    while (at < tailEnd && tail[at] >= '0' && tail[at] <= '9') value = value * 10 + unsigned(tail[at++] - '0');
    return value;
}

// INT 21h with the four registers; returns the carry.
bool dos(unsigned short &ax, unsigned short &bx, unsigned short &cx, unsigned short &dx)
{
    bool carry;
    asm volatile("int $0x21" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry) : : "memory");
    return carry;
}

void video(unsigned short ax, unsigned short bx, unsigned short cx, unsigned short dx)
{
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
}

unsigned char setClock()
{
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

void fillScreen()
{
    unsigned short row = static_cast<unsigned short>(number());
    unsigned short column = static_cast<unsigned short>(number());
    unsigned short attribute = static_cast<unsigned short>(number());
    video(0x0200, 0, 0, 0);
    video(0x0920, attribute, 2000, 0);
    video(0x0200, 0, 0, static_cast<unsigned short>(row << 8 | column));
}

unsigned char setReadOnly()
{
    while (at < tailEnd && tail[at] == ' ') ++at;
    char *name = tail + at;
    unsigned n = at;
    while (n < tailEnd && tail[n] != ' ') ++n;
    tail[n] = 0;
    unsigned short ax = 0x4301, bx = 0, cx = 1, dx = static_cast<unsigned short>(reinterpret_cast<unsigned long>(name));
    return dos(ax, bx, cx, dx) ? 1 : 0;
}

unsigned char dumpScreen()
{
    unsigned char *to = buffer;
    asm volatile("pushw %%ds\n\tmov $0xB800, %%ax\n\tmov %%ax, %%ds\n\txor %%si, %%si\n\t"
                 "mov $4000, %%cx\n\trep movsb\n\tpopw %%ds"
                 : "+D"(to) : : "ax", "cx", "si", "memory");
    unsigned short ax = 0x0F00, bx = 0;
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx) : : "memory");
    buffer[4000] = static_cast<unsigned char>(ax & 0x7F);
    unsigned short cx = 0, dx = 0;
    ax = 0x0300;
    bx = 0;
    asm volatile("int $0x10" : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "memory");
    buffer[4001] = static_cast<unsigned char>(dx >> 8);
    buffer[4002] = static_cast<unsigned char>(dx & 0xFF);
    static const char name[] = "SCREEN.BIN";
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

}  // namespace

unsigned char toolMain()
{
    unsigned char *psp;
    asm("" : "=r"(psp) : "0"(0x80));
    tailEnd = psp[0];
    tail = reinterpret_cast<char *>(psp + 1);
    at = 0;
    while (at < tailEnd && tail[at] == ' ') ++at;
    char command = at < tailEnd ? tail[at++] : 0;
    switch (command) {
    case 'C': case 'c': return setClock();
    case 'S': case 's': fillScreen(); return 0;
    case 'G': case 'g': video(0x0013, 0, 0, 0); return 0;
    case 'R': case 'r': return setReadOnly();
    case 'D': case 'd': return dumpScreen();
    default: return 1;
    }
}
