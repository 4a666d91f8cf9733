// Start-up of the .COM build: DOS enters at offset 100h with every segment register on
// the program's own segment and SP near the top of it. comStart makes the stack usable
// by 32-bit-sized code, clears .bss (DOS leaves whatever was in memory there) and hands
// over to the program's comMain, which never returns. memcpy and memset are here because
// the compiler may emit calls to them for block copies and fills.
extern "C" {

// The program's own entry: it never returns.
[[noreturn]] void comMain();

// The entry point: the linker script puts section .startup at offset 100h.
__attribute__((naked, section(".startup"))) void comStart() {
  asm volatile(
      // Code compiled with -m16 addresses the stack through ESP.
      "movzwl %sp, %esp\n\t"
      "cld\n\t"
      "movw $__bss_start, %di\n\t"
      "movw $__bss_end, %cx\n\t"
      "subw %di, %cx\n\t"
      "xorb %al, %al\n\t"
      "rep stosb\n\t"
      "calll comMain\n\t");
}

// Called by compiler-generated block copies.
void *memcpy(void *destination, const void *source, decltype(sizeof 0) count) {
  unsigned char *to = static_cast<unsigned char *>(destination);
  const unsigned char *from = static_cast<const unsigned char *>(source);
  while (count--) *to++ = *from++;
  return destination;
}

// Called by compiler-generated block fills.
void *memset(void *destination, int value, decltype(sizeof 0) count) {
  unsigned char *to = static_cast<unsigned char *>(destination);
  while (count--) *to++ = static_cast<unsigned char>(value);
  return destination;
}
}
