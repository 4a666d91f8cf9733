// Files on Linux: the player file, the configuration files and the reports, by path.
//
// Data flow: a configured path becomes a Linux one (a NUL ends it, a backslash separates
// directories) and is opened by itself, one descriptor per open file; after ENOENT the
// parent is looked at to tell a missing directory (3) from a missing file (2), and for the
// game's files searched for the name in any letter case. Every errno becomes one of the
// program's error numbers in mapError. Every file the run reads or looked for is
// remembered by its place and, once opened, by its identity; a report path is refused when
// its last name is one of theirs, when it leads to one of them or when it has no write bit.
// A report that is a regular file, or none yet, is written to a new file beside it
// (NAME.tolvane-new-PID, NAME cut short where that would pass the folder's limit on a
// name) and renamed over it at its close, so that readers and failures see yesterday's
// report or the new one, whole; any other report (a FIFO, a device) is written in place.
// Opens, reads and writes that wait give way to the break key.
#include "platform.h"
#include "linux_side.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linuxSide {

PendingReport pendingReport = {-1, 0, "", ""};

// The run ends before its report is in place: its new file goes, yesterday's report stays.
// Only unlink: this runs in a signal handler too.
void dropPendingReport() {
  if (pendingReport.named) unlink(pendingReport.fresh);
}

// The one errno table. Missing parents are sorted out before this, in openPath. Only
// failures come here: the hot paths test for success themselves.
unsigned mapError(int error, Operation operation) {
  switch (error) {
    case 0:
      return errorNone;
    case ENOENT:
      return errorFileNotFound;
    case ENOTDIR:
      return errorPathNotFound;
    case EMFILE:
    case ENFILE:
      return errorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return errorAccessDenied;
    case EBADF:
      return errorInvalidHandle;
    case EINTR:  // only the break handler interrupts a call: the break check ends the run
      return errorKeyboardBreak;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return errorShortWrite;
    case EIO:
      return operation == opRead ? errorReadFault : errorWriteFault;
    default:
      return errorGeneralFailure;
  }
}

// writeAll after a first write (its result n) that did not store everything: more
// writes for the rest, another try after an interruption that was not the break key.
int writeRest(int fd, const unsigned char *bytes, unsigned length, ssize_t n, unsigned *done) {
  unsigned sent = 0;
  for (;;) {
    if (n < 0) {
      if (errno != EINTR || breakSeen) {
        *done = sent;
        return errno;
      }
    } else if (n == 0) {
      break;  // no progress: a short write, which the caller judges
    } else {
      sent += (unsigned)n;
      if (sent >= length) break;
    }
    n = write(fd, bytes + sent, length - sent);
  }
  *done = sent;
  return 0;
}

// A NUL ends a configured path, a backslash separates its directories.
void linuxPath(const unsigned char *path, unsigned length, char *out) {
  unsigned i = 0;
  for (; i < length && path[i] != 0; ++i) out[i] = path[i] == '\\' ? '/' : (char)path[i];
  out[i] = 0;
}

}  // namespace linuxSide

using namespace linuxSide;

namespace {

// The one entry of the directory whose name matches leaf without regard to case. The
// listing is closed before the caller opens the entry: one descriptor at a time.
bool findAnyCase(const char *directory, const char *leaf, char *found, size_t foundSize) {
  DIR *dir = opendir(directory);
  if (dir == nullptr) return false;
  int matches = 0;
  while (dirent *entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, leaf) == 0 && strlen(entry->d_name) < foundSize) {
      strcpy(found, entry->d_name);
      ++matches;
    }
  }
  closedir(dir);
  return matches == 1;
}

// The directory part of full goes to parent ("." when there is none); returns the last
// part, which points into full itself.
const char *splitPath(const char *full, char *parent) {
  strcpy(parent, full);
  char *slash = strrchr(parent, '/');
  if (slash == nullptr) {
    strcpy(parent, ".");
    return full;
  }
  slash[slash == parent ? 1 : 0] = 0;
  return full + (slash - parent) + 1;
}

// open(2), waiting as long as it takes unless the break key ends the wait. A break that
// came just before the call would not interrupt it: it ends the wait before it begins.
int openInterruptible(const char *path, int flags) {
  for (;;) {
    if (breakSeen) {
      errno = EINTR;
      return -1;
    }
    int fd = open(path, flags | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EINTR || breakSeen) return fd;
  }
}

// Where ENOENT came from: 3 when the folder is missing, 2 when only the file is.
unsigned missingFile(const char *full) {
  char parent[512];
  splitPath(full, parent);
  struct stat status;
  if (stat(parent, &status) != 0 || !S_ISDIR(status.st_mode)) return errorPathNotFound;
  return errorFileNotFound;
}

// The path itself is opened: one descriptor per open file. Only after ENOENT is the parent
// looked at (3 when it is missing, 2 when only the file is) and, with anyCase, searched.
unsigned openPath(const char *full, int flags, bool anyCase, PlatformFile *file) {
  int fd = openInterruptible(full, flags);
  if (fd >= 0) {
    *file = fd;
    return 0;
  }
  int error = errno;
  if (error != ENOENT) return mapError(error, opOpen);
  unsigned missing = missingFile(full);
  if (missing != errorFileNotFound) return missing;
  char parent[512];
  const char *leaf = splitPath(full, parent);
  bool inParent = leaf != full;
  char found[256];
  if (!anyCase || *leaf == 0 || !findAnyCase(parent, leaf, found, sizeof found))
    return errorFileNotFound;
  char matched[768] = "";
  if (inParent) {
    strcpy(matched, parent);
    if (matched[strlen(matched) - 1] != '/') strcat(matched, "/");
  }
  strcat(matched, found);
  fd = openInterruptible(matched, flags);
  if (fd < 0) return mapError(errno, opOpen);
  *file = fd;
  return 0;
}

// A file the run reads, which no report may replace: where it was looked for (the real
// path of its folder and its name there, both taken without regard to letter case, as
// the any-case look-up takes them) and, once it was opened, which file it is. Names are
// kept as well as device and inode because a FAT file system through FUSE gives every
// spelling of a name an inode of its own.
struct GuardedFile {
  char folder[PATH_MAX];
  char name[256];
  bool opened;
  dev_t device;
  ino_t inode;
};

// Room for the three files a run reads: tolvane.cfg, varnock.cfg and players.dat.
GuardedFile guardedFiles[3];
unsigned guardedCount = 0;

// Remembers a file the run looked for, found (fd) or not (-1); a name seen again (the
// player file at every report) keeps one entry, with the identity of its latest open.
void guardFile(const char *full, int fd) {
  char parent[512], folder[PATH_MAX];
  const char *leaf = splitPath(full, parent);
  if (*leaf == 0 || strlen(leaf) >= sizeof guardedFiles[0].name) return;
  if (realpath(parent, folder) == nullptr) return;
  unsigned i = 0;
  while (i < guardedCount && (strcasecmp(guardedFiles[i].folder, folder) != 0 ||
                              strcasecmp(guardedFiles[i].name, leaf) != 0))
    ++i;
  if (i == guardedCount) {
    if (guardedCount == sizeof guardedFiles / sizeof guardedFiles[0]) return;
    ++guardedCount;
    strcpy(guardedFiles[i].folder, folder);
    strcpy(guardedFiles[i].name, leaf);
    guardedFiles[i].opened = false;
  }
  struct stat status;
  if (fd >= 0 && fstat(fd, &status) == 0) {
    guardedFiles[i].opened = true;
    guardedFiles[i].device = status.st_dev;
    guardedFiles[i].inode = status.st_ino;
  }
}

// True when place (a path whose last part is no symbolic link) is where a guarded file
// was looked for, in any letter case: created or truncated there, the report would be
// found in that file's place.
bool namesGuardedPlace(const char *place) {
  char parent[PATH_MAX], folder[PATH_MAX];
  const char *leaf = splitPath(place, parent);
  if (*leaf == 0 || realpath(parent, folder) == nullptr) return false;
  for (unsigned i = 0; i < guardedCount; ++i)
    if (strcasecmp(guardedFiles[i].folder, folder) == 0 &&
        strcasecmp(guardedFiles[i].name, leaf) == 0)
      return true;
  return false;
}

bool isGuardedFile(const struct stat *status) {
  for (unsigned i = 0; i < guardedCount; ++i)
    if (guardedFiles[i].opened && guardedFiles[i].device == status->st_dev &&
        guardedFiles[i].inode == status->st_ino)
      return true;
  return false;
}

// Where full leads after the symbolic links of its last part, followed even when the
// last one points nowhere yet: the place an open with O_CREAT would create the file.
void linkTarget(const char *full, char *target) {
  snprintf(target, PATH_MAX, "%s", full);
  for (int hops = 0; hops < 40; ++hops) {
    char link[PATH_MAX];
    ssize_t n = readlink(target, link, sizeof link - 1);
    if (n < 0) return;
    link[n] = 0;
    const char *slash = strrchr(target, '/');
    size_t keep = link[0] == '/' || slash == nullptr ? 0 : (size_t)(slash - target) + 1;
    if (keep + (size_t)n >= PATH_MAX) return;
    memcpy(target + keep, link, (size_t)n + 1);
  }
}

// The path the kernel gives the open file, whatever names led to it.
bool openedPlace(int fd, char *place) {
  char name[32];
  snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(name, place, PATH_MAX - 1);
  if (n < 0) return false;
  place[n] = 0;
  return true;
}

// The checks on the file actually opened, so that a name swapped for a link after the
// look cannot slip past: a guarded file or place, or a file no one may write, is refused
// before a byte of it is lost.
unsigned checkReport(int fd) {
  struct stat opened;
  if (fstat(fd, &opened) != 0) {
    int error = errno;
    close(fd);
    return mapError(error, opOpen);
  }
  char place[PATH_MAX];
  if (isGuardedFile(&opened) || (openedPlace(fd, place) && namesGuardedPlace(place)) ||
      (opened.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    close(fd);
    return errorAccessDenied;
  }
  return 0;
}

// The last names of the files a run reads. A report by one of them, in any folder and any
// letter case, could be found as the game's own file by a later look-up (another spelling
// on FAT, another mount or link to the same folder), so such a path is never written.
const char *const readNames[] = {"players.dat", "varnock.cfg", "tolvane.cfg"};

// A last name that holds the mark of a report's new file (NAME.tolvane-new-PID) is
// refused too: the run of that number would cut it, and the sweep of NAME remove it.
bool hasRefusedName(const char *path) {
  const char *slash = strrchr(path, '/');
  const char *leaf = slash == nullptr ? path : slash + 1;
  for (const char *name : readNames)
    if (strcasecmp(leaf, name) == 0) return true;
  return strcasestr(leaf, ".tolvane-new-") != nullptr;
}

// The most bytes a name in folder may have. The FAT drivers answer 1530 (255 letters of up
// to six bytes each) where 255 bytes is all a name is sure to get, so no answer counts above
// NAME_MAX; a smaller one (eCryptfs: 143) holds.
long nameLimit(const char *folder) {
  long limit = pathconf(folder, _PC_NAME_MAX);
  return limit > 0 && limit < NAME_MAX ? limit : NAME_MAX;
}

// The last name of the new file of report leaf for process pid (room: leaf's length plus
// 40): leaf.tolvane-new-PID, or where that passes the folder's limit, as much of leaf as
// fits in whole UTF-8 characters, ~ and a hash of the whole leaf, so that long names that
// begin alike still get new files of their own. The sweep knows a leftover by this name.
void freshLeaf(const char *leaf, long limit, long pid, char *name) {
  size_t keep = strlen(leaf);
  int ending = snprintf(name, 40, ".tolvane-new-%ld", pid);
  if ((long)keep + ending > limit) {
    unsigned hash = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < keep; ++i) hash = (hash ^ (unsigned char)leaf[i]) * 16777619u;
    ending = snprintf(name, 40, "~%08x.tolvane-new-%ld", hash, pid);
    keep = limit > ending ? (size_t)(limit - ending) : 0;
    while (keep > 0 && ((unsigned char)leaf[keep] & 0xC0) == 0x80) --keep;
  }
  memmove(name + keep, name, (size_t)ending + 1);
  memcpy(name, leaf, keep);
}

// A new file beside target, named for it and for this process, that takes the mode (and,
// for root, the owner) of the report it replaces (old, or null for a new report).
unsigned createFresh(const char *target, const struct stat *old, int *fd) {
  char parent[PATH_MAX], leaf[PATH_MAX + 40];
  const char *targetLeaf = splitPath(target, parent);
  freshLeaf(targetLeaf, nameLimit(parent), (long)getpid(), leaf);
  int n = snprintf(pendingReport.fresh, sizeof pendingReport.fresh, "%.*s%s",
                   (int)(targetLeaf - target), target, leaf);
  if (n < 0 || (size_t)n >= sizeof pendingReport.fresh) return errorPathNotFound;
  pendingReport.named = 1;
  // One left by an earlier process of this number (killed) is no one's now.
  unlink(pendingReport.fresh);
  *fd = openInterruptible(pendingReport.fresh, O_WRONLY | O_CREAT | O_EXCL);
  if (*fd < 0) {
    int error = errno;
    pendingReport.named = 0;
    return error == ENOENT ? missingFile(target) : mapError(error, opOpen);
  }
  // As far as the file system keeps them: FAT through FUSE keeps neither.
  if (old != nullptr) {
    if (geteuid() == 0 && fchown(*fd, old->st_uid, old->st_gid) != 0) errno = 0;
    if (fchmod(*fd, old->st_mode & 07777) != 0) errno = 0;
  }
  unsigned error = checkReport(*fd);
  if (error != 0) {
    dropPendingReport();
    pendingReport.named = 0;
  }
  return error;
}

// New files of this report that a killed run left behind: one whose process is gone on
// this machine is removed. A run still writing (another node's, or one here) keeps its.
// Only a name that is exactly the new file's name of this report for its number counts.
void sweepStaleReports(const char *target) {
  char parent[PATH_MAX];
  const char *leaf = splitPath(target, parent);
  long limit = nameLimit(parent);
  DIR *dir = opendir(parent);
  if (dir == nullptr) return;
  static const char mark[] = ".tolvane-new-";
  const size_t markLength = sizeof mark - 1;
  while (dirent *entry = readdir(dir)) {
    const char *name = entry->d_name;
    const char *digits = name + strlen(name);
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') --digits;
    if ((size_t)(digits - name) < markLength || strncmp(digits - markLength, mark, markLength) != 0)
      continue;
    char *end = nullptr;
    long pid = strtol(digits, &end, 10);
    if (end == digits || *end != 0 || pid <= 0 || (pid_t)pid != pid || pid == (long)getpid())
      continue;
    char expected[PATH_MAX + 40];
    freshLeaf(leaf, limit, pid, expected);
    if (strcmp(name, expected) != 0) continue;
    if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
    char stale[PATH_MAX];
    if (snprintf(stale, sizeof stale, "%s/%s", parent, name) < (int)sizeof stale) unlink(stale);
  }
  closedir(dir);
}

}  // namespace

// Linux editors end lines with LF alone.
bool lineFeedEndsLine() { return true; }

// For the configuration files, which are never written.
unsigned fileOpenRead(const unsigned char *path, unsigned length, bool anyCase,
                      PlatformFile *file) {
  char full[512];
  linuxPath(path, length, full);
  if (full[0] == 0) strcpy(full, ".");
  unsigned error = openPath(full, O_RDONLY, anyCase, file);
  guardFile(full, error == 0 ? *file : -1);
  if (error != 0) return error;
  // A directory opens for reading on Linux; here it is refused as it is on DOS.
  struct stat status;
  if (fstat(*file, &status) == 0 && S_ISDIR(status.st_mode)) {
    close(*file);
    return errorAccessDenied;
  }
  return 0;
}

// players.dat is opened as the game opens it: read-only files are refused (5). Root
// opens a file without write permission all the same, so the mode bits are asked too: a
// file that no one may write counts as read-only for every user, as on DOS. Anything but
// a regular file (a FIFO, /dev/null) holds no records to read: refused the same way,
// before a report is touched.
unsigned fileOpenReadWrite(const unsigned char *path, unsigned length, bool anyCase,
                           PlatformFile *file) {
  char full[512];
  linuxPath(path, length, full);
  if (full[0] == 0) strcpy(full, ".");
  unsigned error = openPath(full, O_RDWR, anyCase, file);
  guardFile(full, error == 0 ? *file : -1);
  if (error != 0) return error;
  struct stat status;
  if (fstat(*file, &status) == 0 &&
      (!S_ISREG(status.st_mode) || (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)) {
    close(*file);
    return errorAccessDenied;
  }
  return 0;
}

// A report path is checked by its last name and by where it leads (links followed, even
// when they point nowhere yet); a regular file there, or none, gets a new file beside it
// that fileClose puts in its place. Anything else there (a FIFO, a device) is opened and
// written as it is, checked as the file it turned out to be.
unsigned fileCreate(const unsigned char *path, unsigned length, PlatformFile *file) {
  char full[512];
  linuxPath(path, length, full);
  if (full[0] == 0) strcpy(full, ".");
  char *target = pendingReport.target;
  linkTarget(full, target);
  if (hasRefusedName(full) || hasRefusedName(target) || namesGuardedPlace(target))
    return errorAccessDenied;
  struct stat old;
  bool exists = stat(target, &old) == 0;
  if (!exists && errno != ENOENT) return mapError(errno, opOpen);
  if (exists && S_ISDIR(old.st_mode)) return errorAccessDenied;
  if (exists && !S_ISREG(old.st_mode)) {
    int fd = openInterruptible(full, O_WRONLY);
    if (fd < 0) return errno == ENOENT ? missingFile(full) : mapError(errno, opOpen);
    unsigned error = checkReport(fd);
    if (error == 0) *file = fd;
    return error;
  }
  if (exists && (isGuardedFile(&old) || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0))
    return errorAccessDenied;
  int fd = -1;
  unsigned error = createFresh(target, exists ? &old : nullptr, &fd);
  if (error != 0) return error;
  pendingReport.fd = fd;
  *file = fd;
  return 0;
}

// A read can wait too (a FIFO): a break already seen ends it before it begins.
inline ssize_t readUnlessBreak(int fd, unsigned char *buffer, unsigned count) {
  if (breakSeen) {
    errno = EINTR;
    return -1;
  }
  return read(fd, buffer, count);
}

// fileRead after a first read (its result n) that did not bring everything: more reads
// up to the count or the end, another try after an interruption that was not the break.
[[gnu::noinline, gnu::cold]] unsigned readRest(PlatformFile file, unsigned char *buffer,
                                               unsigned count, ssize_t n, unsigned *got) {
  unsigned total = 0;
  for (;;) {
    if (n < 0) {
      if (errno != EINTR || breakSeen) {
        *got = total;
        return mapError(errno, opRead);
      }
    } else if (n == 0) {
      break;
    } else {
      total += (unsigned)n;
      if (total >= count) break;
    }
    n = readUnlessBreak(file, buffer + total, count - total);
  }
  *got = total;
  return 0;
}

// Reads until count or the end, so only a real end of file gives a short count. Nearly
// always the first read brings it all.
unsigned fileRead(PlatformFile file, unsigned char *buffer, unsigned count, unsigned *got) {
  if (count == 0) {
    *got = 0;
    return 0;
  }
  ssize_t n = readUnlessBreak(file, buffer, count);
  if (__builtin_expect(n == (ssize_t)count, 1)) {
    *got = count;
    return 0;
  }
  return readRest(file, buffer, count, n, got);
}

// A short count with ENOSPC or EFBIG both come out as 101.
unsigned fileWrite(PlatformFile file, const unsigned char *buffer, unsigned count,
                   unsigned *written) {
  int error = writeAll(file, buffer, count, written);
  return error == 0 ? 0 : mapError(error, opWrite);
}

// Asked at every end test, so growth during the run is seen.
unsigned fileSize(PlatformFile file, unsigned long *size) {
  struct stat status;
  if (fstat(file, &status) < 0) return mapError(errno, opRead);
  // A size past what the build counts (4 GiB in a 32-bit build) would wrap: it is a
  // failure, as a 32-bit stat's own EOVERFLOW would be.
  unsigned long long bytes = (unsigned long long)status.st_size;
  if (bytes != (unsigned long)bytes) return mapError(EOVERFLOW, opRead);
  *size = (unsigned long)bytes;
  return 0;
}

// A failed close can mean lost data (NFS, quotas), so it is reported. A report's new
// file goes in place of the old one only once it is closed whole; failing that, it goes
// and yesterday's report stays.
unsigned fileClose(PlatformFile file) {
  bool report = file == pendingReport.fd && file >= 0;
  // Linux frees the descriptor even when close is interrupted: EINTR is no failure.
  int error = close(file) < 0 && errno != EINTR ? errno : 0;
  if (!report) return error == 0 ? 0 : mapError(error, opClose);
  pendingReport.fd = -1;
  if (error == 0 && rename(pendingReport.fresh, pendingReport.target) != 0) error = errno;
  if (error != 0) dropPendingReport();
  pendingReport.named = 0;
  if (error != 0) return mapError(error, opClose);
  sweepStaleReports(pendingReport.target);
  return 0;
}
