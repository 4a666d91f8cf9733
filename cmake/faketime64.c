/* The faked clock of the tests for a 32-bit target built with 64-bit time (armhf). The
 * tests fake the clock with faketime, whose library for such a target predates glibc's
 * 64-bit time calls (__time64, __clock_gettime64) and so never sees them. The test
 * stand-in (emulated_run.c) preloads this library in its place: it shifts the wall clock
 * by FAKETIME, in the form the faketime command hands over (a number of seconds, "+" or
 * "-"), and leaves every other clock alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>

struct Timespec64 {
  long long seconds;
  long nanoseconds;
  long padding;
};

/* The offset in seconds that FAKETIME asks for; 0 when it holds another form. */
static long long offset(void) {
  const char *text = getenv("FAKETIME");
  char *end;
  if (text == NULL || (text[0] != '+' && text[0] != '-')) return 0;
  long long seconds = strtoll(text, &end, 10);
  return *end == 0 || *end == '.' ? seconds : 0;
}

long long __time64(long long *result) {
  long long (*real)(long long *) = (long long (*)(long long *))dlsym(RTLD_NEXT, "__time64");
  long long now = real(NULL) + offset();
  if (result != NULL) *result = now;
  return now;
}

int __clock_gettime64(int clock, struct Timespec64 *now) {
  int (*real)(int, struct Timespec64 *) =
      (int (*)(int, struct Timespec64 *))dlsym(RTLD_NEXT, "__clock_gettime64");
  int status = real(clock, now);
  if (status == 0 && clock == 0) now->seconds += offset(); /* CLOCK_REALTIME */
  return status;
}
