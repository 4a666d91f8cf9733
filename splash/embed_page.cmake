# Turns the 4000-byte page file into a C++ source that defines pageBlock: the header by
# which mksplash finds the page in any built program, then the page.
# Run as: cmake -DINPUT=page.bin -DOUTPUT=page_image.cpp -P embed_page.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(NOT digits EQUAL 8000)
  math(EXPR bytes "${digits} / 2")
  message(FATAL_ERROR "${INPUT} holds ${bytes} bytes; a page is 80x25 cells, 4000 bytes")
endif()
# The marker, FEh and "SPLASHPAGE80x25", then the size (4000, A0h 0Fh) and its
# complement (5Fh F0h): mksplash takes a program with exactly one such header for a splash.
set(header "FE53504C415348504147453830783235A00F5FF0")
string(REGEX REPLACE "(..)" "0x\\1," head "${header}")
string(REGEX REPLACE "(..)" "0x\\1," body "${hex}")
# 20 bytes (100 characters) a line keeps the generated file readable.
string(REGEX REPLACE "((0x..,){20})" "\\1\n  " body "${body}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from page.bin by embed_page.cmake: the header mksplash finds the page by,\n"
  "// then the built-in page, row by row, a character and an attribute per cell. Edit\n"
  "// page.bin, not this file.\n"
  "extern const unsigned char pageBlock[20 + 4000];\n"
  "const unsigned char pageBlock[20 + 4000] = {\n  ${head}\n  ${body}\n};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
