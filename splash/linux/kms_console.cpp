// The Linux console that splash shows on through KMS: its keyboard mode is noted before
// SDL starts, turned off while the page shows (so that no key also reaches the program
// reading that console, wherever splash was started from) and put back on every way
// out. Also what start-up says when the console has no display or keyboard to offer.
#include "kms_console.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// The console in front and its keyboard mode before SDL came; fd -1 when splash is not
// on a console or may not look at it.
static int consoleFd = -1;
static int keptMode;

// Keeps the terminal at `path` and its keyboard mode when it is a console.
static bool keepIfConsole(const char *path) {
  int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0 && ioctl(fd, KDGKBMODE, &keptMode) == 0) {
    consoleFd = fd;
    return true;
  }
  if (fd >= 0) close(fd);
  return false;
}

// The controlling terminal when it is a console (SDL mutes that one), else the console
// in front, which only root may change.
void consoleKeep() {
  if (keepIfConsole("/dev/tty")) return;
  int any = open("/dev/tty0", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (any < 0) return;
  vt_stat state;
  bool known = ioctl(any, VT_GETSTATE, &state) == 0;
  close(any);
  if (!known) return;
  char path[32];
  std::snprintf(path, sizeof path, "/dev/tty%u", (unsigned)state.v_active);
  keepIfConsole(path);
}

void consoleKeysOff() {
  if (consoleFd >= 0) ioctl(consoleFd, KDSKBMODE, K_OFF);
}

// Async-signal-safe: the signal watcher calls it on its way out.
void consoleRestore() {
  int now;
  if (consoleFd >= 0 && ioctl(consoleFd, KDGKBMODE, &now) == 0 && now != keptMode)
    ioctl(consoleFd, KDSKBMODE, keptMode);
}

static bool isEventDevice(const char *name) { return std::strncmp(name, "event", 5) == 0; }

// A device that reports the letter keys and Enter is a keyboard.
static bool hasKeys(int fd) {
  unsigned long keys[KEY_MAX / (8 * sizeof(unsigned long)) + 1] = {};
  if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0) return false;
  auto has = [&](int key) {
    return (keys[key / (8 * sizeof(unsigned long))] >> (key % (8 * sizeof(unsigned long)))) & 1;
  };
  return has(KEY_A) && has(KEY_ENTER);
}

bool consoleKeyboard(std::string *why) {
  DIR *folder = opendir("/dev/input");
  int devices = 0;
  std::string refused;
  if (folder) {
    while (dirent *entry = readdir(folder)) {
      if (!isEventDevice(entry->d_name)) continue;
      devices++;
      std::string path = std::string("/dev/input/") + entry->d_name;
      int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        if (errno == EACCES || errno == EPERM) refused = path;
        continue;
      }
      bool keyboard = hasKeys(fd);
      close(fd);
      if (keyboard) {
        closedir(folder);
        return true;
      }
    }
    closedir(folder);
  }
  if (!refused.empty())
    *why = "no keyboard can be read: " + refused + " may be read only by root and the input group";
  else if (devices == 0)
    *why = "no keyboard found: there is no input device in /dev/input";
  else
    *why = "no keyboard found among the input devices in /dev/input";
  return false;
}

// The first program to open a KMS device is its master, the one that may show on it;
// only the master may authenticate others, so a device opened as anything else (EACCES
// for magic 0, where a master gets EINVAL) has a master already.
static bool heldByAnother(int fd) {
  unsigned magic = 0;
  return ioctl(fd, _IOW('d', 0x11, unsigned), &magic) != 0 && errno == EACCES;
}

bool consoleKmsProblem(std::string *why) {
  DIR *folder = opendir("/dev/dri");
  int cards = 0, held = 0;
  if (folder) {
    while (dirent *entry = readdir(folder)) {
      if (std::strncmp(entry->d_name, "card", 4) != 0) continue;
      cards++;
      std::string path = std::string("/dev/dri/") + entry->d_name;
      int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0 && heldByAnother(fd)) held++;
      if (fd >= 0) close(fd);
    }
    closedir(folder);
  }
  if (cards == 0)
    *why = "kmsdrm: no KMS driver is loaded (no /dev/dri/card*)";
  else if (held == cards)
    *why = "kmsdrm: another program holds the display";
  else
    return false;
  return true;
}
