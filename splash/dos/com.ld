/* Lays out a flat DOS .COM image: DOS loads the file at offset 100h of one 64 KiB
   segment (CS = DS = ES = SS) and jumps to its first byte, so the start-up code comes
   first, then code, constants and initialised data; .bss follows the file's last byte
   and is cleared by the start-up code. The stack grows down from FFFEh towards .bss. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(comStart)

/* Room kept free between the end of .bss and the top of the segment. */
STACK_RESERVE = 0x1000;

SECTIONS
{
  . = 0x100;
  .text : { *(.startup) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  /* Constructors would never run: there is no C++ runtime here. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}

ASSERT(SIZEOF(.init_array) == 0, "global constructors are not supported in the .COM build")
ASSERT(__bss_end + STACK_RESERVE <= 0x10000, "the .COM image, its .bss and its stack do not fit in 64 KiB")
