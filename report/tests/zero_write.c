/* Preloaded into tolvane by one end-to-end test: a write to a file whose name holds
 * ".ZERO" stores nothing and reports 0 bytes written, as a misbehaving file system may;
 * every other write goes to the real one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

ssize_t write(int fd, const void *buffer, size_t count) {
  static ssize_t (*realWrite)(int, const void *, size_t);
  if (realWrite == NULL)
    realWrite = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  char link[64], target[512];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, target, sizeof target - 1);
  target[length < 0 ? 0 : length] = 0;
  if (strstr(target, ".ZERO") != NULL) return 0;
  return realWrite(fd, buffer, count);
}
