# Turns the 4000-byte page file into a C++ source that defines pageImage.
# Run as: cmake -DINPUT=page.bin -DOUTPUT=page_image.cpp -P embed_page.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
if(NOT digits EQUAL 8000)
  math(EXPR bytes "${digits} / 2")
  message(FATAL_ERROR "${INPUT} holds ${bytes} bytes; a page is 80x25 cells, 4000 bytes")
endif()
string(REGEX REPLACE "(..)" "0x\\1," body "${hex}")
# 20 bytes (100 characters) a line keeps the generated file readable.
string(REGEX REPLACE "((0x..,){20})" "\\1\n  " body "${body}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from page.bin by embed_page.cmake: the built-in page, row by row,\n"
  "// a character and an attribute per cell. Edit page.bin, not this file.\n"
  "extern const unsigned char pageImage[4000];\n"
  "const unsigned char pageImage[4000] = {\n  ${body}\n};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
