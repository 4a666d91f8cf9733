/* Preloaded into tolvane by end-to-end tests. A write to a file whose name holds ".ZERO"
 * stores nothing and reports 0 bytes written, as a misbehaving file system may. With
 * TOLVANE_STOP_AT_NEW_FILE set, the first write to a report's new file (a name holding
 * ".tolvane-new-") stops the process before it is made, so that a test can signal the
 * run while it writes however busy the machine is. Every other write goes to the real
 * one. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

ssize_t write(int fd, const void *buffer, size_t count) {
  static ssize_t (*realWrite)(int, const void *, size_t);
  static int stopped;
  if (realWrite == NULL)
    realWrite = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
  char link[64], target[512];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, target, sizeof target - 1);
  target[length < 0 ? 0 : length] = 0;
  if (strstr(target, ".ZERO") != NULL) return 0;
  if (!stopped && getenv("TOLVANE_STOP_AT_NEW_FILE") != NULL &&
      strstr(target, ".tolvane-new-") != NULL) {
    stopped = 1;
    raise(SIGSTOP);
  }
  return realWrite(fd, buffer, count);
}
