// Start-up of the .COM build. DOS loads the image at offset 100h with CS = DS = ES = SS,
// gives the program the largest free block of memory and jumps to comStart. comStart puts
// the stack at the top of that block, ends the program with status 8 (not enough memory)
// when the stack would not fit between it and .bss, clears .bss (DOS leaves whatever was
// in memory there) and calls the program's comMain, which never returns. The memory
// routines below are the ones the compiler may call for block copies, fills and compares;
// the link drops those that nothing calls.

// These routines must not be turned back into calls of themselves.
#pragma GCC optimize("no-tree-loop-distribute-patterns")

extern "C" {

// The program's own entry: every .COM built with this start-up defines it.
[[noreturn]] void comMain();

// A block of less than 64 KiB may still come with SP near FFFEh (DOSBox does that),
// beyond the memory the program owns: the word at PSP offset 2 is the segment
// just past the block, and SP moves down to the block's end. Code compiled with -m16
// addresses the stack through ESP, so its high half is zeroed.
asm(R"(
    .section .startup, "ax", @progbits
    .globl comStart
comStart:
    cld
    movw    2, %ax
    movw    %cs, %dx
    subw    %dx, %ax
    cmpw    $0x1000, %ax
    jae     1f
    shlw    $4, %ax
    cmpw    %sp, %ax
    jae     1f
    movw    %ax, %sp
1:  movzwl  %sp, %esp
    cmpl    $__stack_lowest, %esp
    jb      comNoMemory
    movw    $__bss_start, %di
    movw    $__bss_end, %cx
    subw    %di, %cx
    xorb    %al, %al
    rep     stosb
    call    comMain
comNoMemory:
    movw    $0x4c08, %ax
    int     $0x21
    .text
)");

void *memcpy(void *to, const void *from, __SIZE_TYPE__ count) {
  unsigned char *t = static_cast<unsigned char *>(to);
  const unsigned char *f = static_cast<const unsigned char *>(from);
  while (count--) *t++ = *f++;
  return to;
}

void *memmove(void *to, const void *from, __SIZE_TYPE__ count) {
  unsigned char *t = static_cast<unsigned char *>(to);
  const unsigned char *f = static_cast<const unsigned char *>(from);
  if (t < f) {
    while (count--) *t++ = *f++;
  } else {
    while (count--) t[count] = f[count];
  }
  return to;
}

void *memset(void *to, int value, __SIZE_TYPE__ count) {
  unsigned char *t = static_cast<unsigned char *>(to);
  while (count--) *t++ = static_cast<unsigned char>(value);
  return to;
}

int memcmp(const void *a, const void *b, __SIZE_TYPE__ count) {
  const unsigned char *x = static_cast<const unsigned char *>(a);
  const unsigned char *y = static_cast<const unsigned char *>(b);
  for (; count; --count, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}
}
