// Files on Linux: the player file, the configuration files and the reports, by path.
//
// Data flow: a configured path becomes a Linux one (a NUL ends it, a backslash separates
// directories) and is opened by itself, one descriptor per open file; after ENOENT the
// parent is looked at to tell a missing directory (3) from a missing file (2), and for the
// game's files searched for the name in any letter case. Every errno becomes one of the
// program's error numbers in mapError. The player file is remembered, so that a report
// path naming it is refused before anything is truncated. Opens, reads and writes that
// wait give way to the break key.
#include "platform.h"
#include "linux_side.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace linuxSide {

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

}  // namespace linuxSide

using namespace linuxSide;

namespace {

// The file opened for reading and writing (the player file), -1 when none is open.
int readWriteFd = -1;

// A Linux path from configured bytes: a NUL ends it, a backslash separates directories.
void linuxPath(const unsigned char *path, unsigned length, char *out) {
  unsigned i = 0;
  for (; i < length && path[i] != 0; ++i) out[i] = path[i] == '\\' ? '/' : (char)path[i];
  out[i] = 0;
}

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

// The path itself is opened: one descriptor per open file. Only after ENOENT is the parent
// looked at (3 when it is missing, 2 when only the file is) and, with anyCase, searched.
unsigned openPath(const unsigned char *path, unsigned length, int flags, bool anyCase,
                  PlatformFile *file) {
  char full[512];
  linuxPath(path, length, full);
  if (full[0] == 0) strcpy(full, ".");
  int fd = openInterruptible(full, flags);
  if (fd >= 0) {
    *file = fd;
    return 0;
  }
  int error = errno;
  if (error != ENOENT) return mapError(error, opOpen);
  char parent[512];
  const char *leaf = splitPath(full, parent);
  bool inParent = leaf != full;
  struct stat status;
  if (stat(parent, &status) != 0 || !S_ISDIR(status.st_mode)) return errorPathNotFound;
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

}  // namespace

// Linux editors end lines with LF alone.
bool lineFeedEndsLine() { return true; }

// For the configuration files, which are never written.
unsigned fileOpenRead(const unsigned char *path, unsigned length, bool anyCase,
                      PlatformFile *file) {
  unsigned error = openPath(path, length, O_RDONLY, anyCase, file);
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
// file that no one may write counts as read-only for every user, as on DOS.
unsigned fileOpenReadWrite(const unsigned char *path, unsigned length, bool anyCase,
                           PlatformFile *file) {
  unsigned error = openPath(path, length, O_RDWR, anyCase, file);
  if (error != 0) return error;
  struct stat status;
  if (fstat(*file, &status) == 0 && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    close(*file);
    return errorAccessDenied;
  }
  readWriteFd = *file;
  return 0;
}

// Same device and inode: the same file, whatever the path's spelling or links. A name
// that does not exist yet but differs from the player file's only in letter case names it
// too: created, it would be found in the player file's place by the any-case lookup (on
// the next run, or at once when the file is looked up again).
bool fileNamesOpenFile(const unsigned char *path, unsigned length, PlatformFile file) {
  if (file != readWriteFd) return false;
  char full[512];
  linuxPath(path, length, full);
  struct stat named, open;
  if (fstat(file, &open) != 0) return false;
  if (stat(full, &named) == 0) return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
  if (errno != ENOENT) return false;
  char parent[512];
  const char *leaf = splitPath(full, parent);
  if (*leaf == 0) return false;
  DIR *dir = opendir(parent);
  if (dir == nullptr) return false;
  bool same = false;
  while (dirent *entry = readdir(dir))
    if (strcasecmp(entry->d_name, leaf) == 0 && fstatat(dirfd(dir), entry->d_name, &named, 0) == 0)
      same = same || (named.st_dev == open.st_dev && named.st_ino == open.st_ino);
  closedir(dir);
  return same;
}

// Reports are created or truncated; the configured name is used as it stands.
unsigned fileCreate(const unsigned char *path, unsigned length, PlatformFile *file) {
  return openPath(path, length, O_WRONLY | O_CREAT | O_TRUNC, false, file);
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
  *size = (unsigned long)status.st_size;
  return 0;
}

// A failed close can mean lost data (NFS, quotas), so it is reported.
unsigned fileClose(PlatformFile file) {
  if (file == readWriteFd) readWriteFd = -1;
  // Linux frees the descriptor even when close is interrupted: EINTR is no failure.
  if (close(file) < 0 && errno != EINTR) return mapError(errno, opClose);
  return 0;
}
