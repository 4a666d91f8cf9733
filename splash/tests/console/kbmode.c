/* kbmode TTY [MODE]: prints the keyboard mode of a console (raw, xlate, mediumraw,
   unicode or off), or sets it, as the console tests' virtual machine has no kbd_mode of
   its own. kbmode TTY off-then-term PID: sends PID SIGTERM as soon as the console's
   keyboard is off, within a millisecond. Built static for the machine. */
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <linux/kd.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>

static const char *const names[] = {"raw", "xlate", "mediumraw", "unicode", "off"};

int main(int argc, char **argv) {
  int fd = open(argc > 1 ? argv[1] : "/dev/tty1", O_RDONLY | O_NOCTTY);
  int mode;
  if (argc > 3 && strcmp(argv[2], "off-then-term") == 0) {
    struct timespec pause = {0, 1000000};
    while (fd >= 0 && ioctl(fd, KDGKBMODE, &mode) == 0 && mode != K_OFF) nanosleep(&pause, 0);
    if (fd < 0 || mode != K_OFF || kill(atoi(argv[3]), SIGTERM) != 0) {
      perror("kbmode");
      return 1;
    }
    return 0;
  }
  if (argc > 2) {
    for (mode = 0; mode < 5; mode++)
      if (strcmp(argv[2], names[mode]) == 0) break;
    if (fd < 0 || mode == 5 || ioctl(fd, KDSKBMODE, mode) != 0) {
      perror("kbmode");
      return 1;
    }
    return 0;
  }
  if (fd < 0 || ioctl(fd, KDGKBMODE, &mode) != 0) {
    perror("kbmode");
    return 1;
  }
  if (mode >= 0 && mode < 5)
    puts(names[mode]);
  else
    printf("%d\n", mode);
  return 0;
}
