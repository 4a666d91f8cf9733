// Start of TOLVANE.COM. DOS loads the image at offset 100h with CS = DS = ES = SS and SP
// near the top of the segment, jumps to comStart, which zeroes the high half of ESP (the
// compiler addresses the stack through ESP), clears the bss and calls runTolvane. The
// memory routines below are the ones the compiler may call for block copies and fills.

// These routines must not be turned back into calls of themselves.
#pragma GCC optimize("no-tree-loop-distribute-patterns")

extern "C" {

asm(R"(
    .section .startup, "ax", @progbits
    .globl comStart
comStart:
    cld
    movzwl  %sp, %esp
    cmpl    $__stack_lowest, %esp
    jb      comNoMemory
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep     stosb
    call    _Z10runTolvanev
    movw    $0x4c00, %ax
    int     $0x21
comNoMemory:
    movw    $0x4c08, %ax
    int     $0x21
    .text
)");

// The compiler emits calls to these four for struct copies and loops it recognises.
void *memcpy(void *to, const void *from, unsigned long count) {
  unsigned char *t = static_cast<unsigned char *>(to);
  const unsigned char *f = static_cast<const unsigned char *>(from);
  while (count--) *t++ = *f++;
  return to;
}

void *memmove(void *to, const void *from, unsigned long count) {
  unsigned char *t = static_cast<unsigned char *>(to);
  const unsigned char *f = static_cast<const unsigned char *>(from);
  if (t < f) {
    while (count--) *t++ = *f++;
  } else {
    while (count--) t[count] = f[count];
  }
  return to;
}

void *memset(void *to, int value, unsigned long count) {
  unsigned char *t = static_cast<unsigned char *>(to);
  while (count--) *t++ = static_cast<unsigned char>(value);
  return to;
}

int memcmp(const void *a, const void *b, unsigned long count) {
  const unsigned char *x = static_cast<const unsigned char *>(a);
  const unsigned char *y = static_cast<const unsigned char *>(b);
  for (; count; --count, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}
}
