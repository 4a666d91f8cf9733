// The page a built splash shows, read from the program itself: the 4000 bytes after its
// page header (embed_page.cmake writes it, mksplash changes what follows it). The
// picture tests draw what they expect from it, so that they serve a program made by
// mksplash as well as the build's own.
#ifndef SPLASH_TESTS_PAGE_BLOCK_H
#define SPLASH_TESTS_PAGE_BLOCK_H

#include <fstream>
#include <iterator>
#include <string>

// Empty when the file cannot be read or holds no page header with a whole page after it.
inline std::string pageOfProgram(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string header("\xFESPLASHPAGE80x25\xA0\x0F\x5F\xF0", 20);
  size_t at = program.find(header);
  if (at == std::string::npos || program.size() - at - header.size() < 4000) return "";
  return program.substr(at + header.size(), 4000);
}

#endif
