/* A stand-in for a cross-built program in the tests: runs PROGRAM under EMULATOR with the
 * command line it was given. It is built for this machine, statically, so that it
 * honours no LD_PRELOAD of its own (the preloaded library may be the target's) and holds
 * no descriptor when it hands over: tests that count descriptors, preload a library or
 * fake the clock see the program as they would see it run natively.
 *
 * qemu-user passes the environment on to the program's own loader, which reads
 * faketime's "/usr/$LIB/faketime/..." as its own copy of the library. Two things are
 * mended on the way: faketime's shared semaphore, laid out for this machine, would hang
 * a 32-bit target, so it is dropped (FAKETIME alone sets the clock); and where FAKETIME64
 * names a library (a 32-bit target with 64-bit time), it takes libfaketime's place. For
 * armhf, SDL draws in software (see cmake/qemu-run).
 * Wine: WINEPREFIX is the build's own and Wine's debug messages are off, so that
 * standard error holds only the program's. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef WINE_PREFIX
#define WINE_PREFIX ""
#endif

static char preload[8192];

/* LD_PRELOAD with every entry that names libfaketime replaced by FAKETIME64. */
static void swapFaketime(const char *list, const char *replacement) {
  char copy[4096];
  snprintf(copy, sizeof copy, "%s", list);
  preload[0] = 0;
  for (char *entry = strtok(copy, " :"); entry != NULL; entry = strtok(NULL, " :")) {
    if (preload[0] != 0) strncat(preload, ":", sizeof preload - strlen(preload) - 1);
    strncat(preload, strstr(entry, "libfaketime") != NULL ? replacement : entry,
            sizeof preload - strlen(preload) - 1);
  }
  setenv("LD_PRELOAD", preload, 1);
}

int main(int argc, char **argv) {
  char **args = calloc((size_t)argc + 2, sizeof *args);
  int n = 0;
  args[n++] = EMULATOR;
  if (WINE_PREFIX[0] != 0) {
    setenv("WINEPREFIX", WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 0);
    /* Wine writes the console in the locale's character set: with none set (the tests
     * clear the environment), every glyph but ASCII would come out as "?". */
    if (getenv("LC_ALL") == NULL && getenv("LC_CTYPE") == NULL && getenv("LANG") == NULL)
      setenv("LANG", "C.UTF-8", 1);
  } else {
    unsetenv("FAKETIME_SHARED");
#ifdef SDL_SOFTWARE
    setenv("SDL_RENDER_DRIVER", "software", 1); /* as cmake/qemu-run says */
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
#endif
#ifdef FAKETIME64
    if (getenv("LD_PRELOAD") != NULL) swapFaketime(getenv("LD_PRELOAD"), FAKETIME64);
#endif
  }
  args[n++] = PROGRAM;
  for (int i = 1; i < argc; ++i) args[n++] = argv[i];
  args[n] = NULL;
  execvp(args[0], args);
  perror(EMULATOR);
  return 127;
}
