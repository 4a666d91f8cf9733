/* Flat .COM image: DOS loads the file at offset 100h of one segment that holds code, data,
   bss and stack alike. The start-up section comes first because DOS jumps to 100h. */
OUTPUT_FORMAT(binary)
ENTRY(comStart)

STACK_SIZE = 0x2000;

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

    /* Nothing in this image runs constructors: a global object that needs one would be
       left unconstructed, so refuse to link it. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "global constructors are not supported in the .COM")
    ASSERT(__stack_lowest <= 0xFFFE, "the .COM image, its bss and its stack exceed 64 KiB")

    /DISCARD/ : { *(.comment .note .note.* .eh_frame .eh_frame_hdr .interp .dynamic) }
}
