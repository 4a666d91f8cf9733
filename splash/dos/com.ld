/* Lays out a flat DOS .COM image: DOS loads the file at offset 100h of one 64 KiB segment
   (CS = DS = ES = SS) and jumps to its first byte, so the start-up section comes first,
   then code, constants and initialised data; .bss follows the file's last byte and is
   cleared by the start-up code, and the stack grows down from the top of the segment
   towards it. The link makes an ELF file, so that unused sections are dropped and equal
   strings merged; objcopy -O binary then writes its bytes from 100h on as the .COM. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(comStart)

/* Room the stack needs between the end of .bss and SP at start; the start-up code ends
   the program when DOS gave it less. */
STACK_SIZE = 0x1000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  __stack_lowest = __bss_end + STACK_SIZE;

  /* Nothing here runs constructors: a global object that needs one would be left
     unconstructed. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  /* The tables of a dynamic or position-independent link, which the linker offers even
     to a static one; code that needs them cannot run from a .COM. */
  .dynamic_link : { *(.got .got.* .igot.* .plt .plt.* .iplt .rel.* .rela.*) }

  /DISCARD/ : { *(.comment .note .note.* .eh_frame .eh_frame_hdr .interp .dynamic) }
}

ASSERT(SIZEOF(.init_array) == 0, "global constructors are not supported in a .COM")
ASSERT(SIZEOF(.dynamic_link) == 0, "a .COM cannot be a dynamic or position-independent link")
ASSERT(__stack_lowest <= 0xFFFE, "the .COM image, its .bss and its stack exceed 64 KiB")
