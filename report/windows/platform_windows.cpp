// The Windows side of platform.h, and main().
//
// Data flow: the transcript goes to the console the program was started in (CONOUT$),
// never to standard output; each code page 437 byte becomes its glyph (cp437.h) in UTF-16
// and each colour number a console attribute, whose low four bits are the PC colour
// numbers themselves, over the background found at start. Without a console the
// transcript is dropped. Files go through the Win32 API with the configured bytes taken as
// code page 437 names; Win32's error codes, which carry on the DOS ones, come out as the
// program's numbers in mapError. A report is written to a new file beside it and moved
// over it once whole. Ctrl-C and Ctrl-Break set a flag from the console's handler thread;
// when the main thread is stuck in a file operation, the handler ends the run itself.
#include "platform.h"
#include "hosted/cp437.h"

#include <windows.h>

namespace {

// Win32 errors to the program's numbers. Codes below 100 are DOS's own extended errors
// and come through as they are, except the device errors (19-31, a critical error's
// code plus 19), which become 150 plus that code as on DOS. Higher codes would collide
// with the program's own numbers once cut to eight bits.
unsigned mapError(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return errorNone;
    case ERROR_HANDLE_EOF:
      return errorNone;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return errorShortWrite;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return errorPathNotFound;
    default:
      break;
  }
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE)
    return errorDeviceBase + (unsigned)(error - ERROR_WRITE_PROTECT);
  if (error < 100) return (unsigned)error;
  return errorGeneralFailure;
}

unsigned lastError() { return mapError(GetLastError()); }

HANDLE console = INVALID_HANDLE_VALUE;
WORD startAttributes = 0;  // as found under the cursor; put back at the end
WORD background = 0;       // high four bits of the attribute, kept in every colour change
bool colourChanged = false;

// Set by the handler thread; read by the main thread after every checked operation.
volatile LONG breakSeen = 0;
// Non-zero while the main thread is inside a file operation, which may wait for good.
volatile LONG inFileOperation = 0;
// The first thread to end the run after a break; the other one waits for the end.
volatile LONG endClaimed = 0;

// Writes UTF-16 to the console, all of it or an error.
unsigned consoleSend(const WCHAR *text, DWORD length) {
  while (length > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(console, text, length, &written, nullptr)) return lastError();
    if (written == 0) return errorShortWrite;
    text += written;
    length -= written;
  }
  return errorNone;
}

// A lone line feed: one row down in the same column, scrolling at the bottom as the PC
// screen does. The console's own LF also returns to the first column.
unsigned consoleRowDown() {
  CONSOLE_SCREEN_BUFFER_INFO before, after;
  if (!GetConsoleScreenBufferInfo(console, &before)) return lastError();
  unsigned error = consoleSend(L"\n", 1);
  if (error != errorNone) return error;
  if (!GetConsoleScreenBufferInfo(console, &after)) return lastError();
  after.dwCursorPosition.X = before.dwCursorPosition.X;
  if (!SetConsoleCursorPosition(console, after.dwCursorPosition)) return lastError();
  return errorNone;
}

// The end after a break, once: the thread that gets here second waits for the first.
void claimEnd() {
  if (InterlockedExchange(&endClaimed, 1) != 0) Sleep(INFINITE);
}

// Empties what the user typed ahead; the console's input side is opened for it alone.
void flushConsoleInput() {
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  FlushConsoleInputBuffer(input);
  CloseHandle(input);
}

void restoreConsole() {
  if (console != INVALID_HANDLE_VALUE && colourChanged)
    SetConsoleTextAttribute(console, startAttributes);
}

void dropPendingReport();

// Runs on a thread of its own. The main thread notices the flag at its next checked
// operation; one that stays inside a file operation (an open that waits on a pipe or a
// lost network drive) would never get there, so the handler ends the run for it.
BOOL WINAPI onBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  InterlockedExchange(&breakSeen, 1);
  for (int waited = 0; waited < 25 && inFileOperation != 0; ++waited) Sleep(10);
  if (inFileOperation == 0) return TRUE;
  claimEnd();
  flushConsoleInput();
  if (console != INVALID_HANDLE_VALUE) consoleSend(L"^C\r\n", 4);
  restoreConsole();
  dropPendingReport();
  ExitProcess(255);
}

// Marks a file operation for the break handler, for as long as the object lives.
struct FileOperation {
  FileOperation() { InterlockedIncrement(&inFileOperation); }
  ~FileOperation() { InterlockedDecrement(&inFileOperation); }
};

// Open files by number: PlatformFile is an int, a HANDLE is not. At most three are open
// at once (a configuration file, or the player file and a report).
const int maxFiles = 8;
HANDLE files[maxFiles];

// The slot that takes the handle, or -1 when all are taken.
int takeSlot(HANDLE handle) {
  for (int i = 0; i < maxFiles; ++i) {
    if (files[i] == nullptr) {
      files[i] = handle;
      return i;
    }
  }
  return -1;
}

HANDLE handleOf(PlatformFile file) {
  if (file < 0 || file >= maxFiles || files[file] == nullptr) return INVALID_HANDLE_VALUE;
  return files[file];
}

// A Windows path from configured bytes: a NUL ends it, the bytes are code page 437.
// Control bytes stay as they are (Windows refuses them in a name).
void windowsPath(const unsigned char *path, unsigned length, WCHAR *out, unsigned size) {
  unsigned i = 0;
  for (; i < length && i + 1 < size && path[i] != 0; ++i)
    out[i] = path[i] < 0x20 ? (WCHAR)path[i] : (WCHAR)cp437Glyphs[path[i]];
  out[i] = 0;
}

unsigned openFile(const unsigned char *path, unsigned length, DWORD access, DWORD disposition,
                  PlatformFile *file) {
  WCHAR name[512];
  windowsPath(path, length, name, 512);
  FileOperation operation;
  HANDLE handle = CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return lastError();
  int slot = takeSlot(handle);
  if (slot < 0) {
    CloseHandle(handle);
    return errorTooManyOpenFiles;
  }
  *file = slot;
  return errorNone;
}

// A file the run reads, which no report may replace: the full path it was looked for by,
// and once it was opened, the path Windows gives the file and its volume and index.
struct GuardedFile {
  WCHAR lookedFor[1024];
  WCHAR found[1024];
  bool opened;
  DWORD volume, indexHigh, indexLow;
};

// Room for the three files a run reads: tolvane.cfg, varnock.cfg and players.dat.
GuardedFile guardedFiles[3];
unsigned guardedCount = 0;

// Letter case never matters to Windows' file systems.
bool samePath(const WCHAR *a, const WCHAR *b) {
  return a[0] != 0 && CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// The full path of a configured name ("..", "." and the current folder resolved).
bool fullPath(const WCHAR *name, WCHAR *full) {
  DWORD n = GetFullPathNameW(name, 1024, full, nullptr);
  return n > 0 && n < 1024;
}

// The path Windows gives an open file, links resolved, without the "\\?\" prefix. A file
// on a share comes as \\?\UNC\server\share\...: its path is \\server\share\..., as a new
// file beside it must be named.
bool finalPath(HANDLE handle, WCHAR *path) {
  WCHAR raw[1024];
  DWORD n = GetFinalPathNameByHandleW(handle, raw, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= 1024) return false;
  const WCHAR *from = raw;
  unsigned i = 0;
  if (raw[0] == L'\\' && raw[1] == L'\\' && raw[2] == L'?' && raw[3] == L'\\') from += 4;
  if (from != raw && CompareStringOrdinal(from, 4, L"UNC\\", 4, TRUE) == CSTR_EQUAL) {
    path[i++] = L'\\';
    from += 3;
  }
  for (; *from != 0; ++from) path[i++] = *from;
  path[i] = 0;
  return true;
}

// Remembers a file the run looked for, opened (handle) or not; the player file, opened
// for every report, keeps one entry with the identity of its latest open.
void guardFile(const WCHAR *name, HANDLE handle) {
  WCHAR full[1024];
  if (!fullPath(name, full)) return;
  unsigned i = 0;
  while (i < guardedCount && !samePath(guardedFiles[i].lookedFor, full)) ++i;
  if (i == guardedCount) {
    if (guardedCount == sizeof guardedFiles / sizeof guardedFiles[0]) return;
    ++guardedCount;
    for (unsigned k = 0; k < 1024; ++k) guardedFiles[i].lookedFor[k] = full[k];
    guardedFiles[i].opened = false;
    guardedFiles[i].found[0] = 0;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info)) {
    guardedFiles[i].opened = true;
    guardedFiles[i].volume = info.dwVolumeSerialNumber;
    guardedFiles[i].indexHigh = info.nFileIndexHigh;
    guardedFiles[i].indexLow = info.nFileIndexLow;
    if (!finalPath(handle, guardedFiles[i].found)) guardedFiles[i].found[0] = 0;
  }
}

bool namesGuardedPlace(const WCHAR *path) {
  for (unsigned i = 0; i < guardedCount; ++i)
    if (samePath(guardedFiles[i].lookedFor, path) || samePath(guardedFiles[i].found, path))
      return true;
  return false;
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION *a, DWORD volume, DWORD high, DWORD low) {
  return a->dwVolumeSerialNumber == volume && a->nFileIndexHigh == high && a->nFileIndexLow == low;
}

bool isOpenedFile(const BY_HANDLE_FILE_INFORMATION *info) {
  for (unsigned i = 0; i < guardedCount; ++i)
    if (guardedFiles[i].opened &&
        sameFile(info, guardedFiles[i].volume, guardedFiles[i].indexHigh, guardedFiles[i].indexLow))
      return true;
  return false;
}

// The report opened is a guarded file: one of them by its identity, a path Windows gives
// as one's place, or what a look-up of a guarded name would now find (a report created
// through a link that pointed nowhere lands where a guarded name is looked for).
bool isGuardedFile(HANDLE handle, const BY_HANDLE_FILE_INFORMATION *info) {
  WCHAR place[1024];
  if (isOpenedFile(info) || (finalPath(handle, place) && namesGuardedPlace(place))) return true;
  for (unsigned i = 0; i < guardedCount; ++i) {
    HANDLE probe = CreateFileW(guardedFiles[i].lookedFor, FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) continue;
    BY_HANDLE_FILE_INFORMATION there;
    bool same =
        GetFileInformationByHandle(probe, &there) &&
        sameFile(info, there.dwVolumeSerialNumber, there.nFileIndexHigh, there.nFileIndexLow);
    CloseHandle(probe);
    if (same) return true;
  }
  return false;
}

// The last names of the files a run reads. A report by one of them, in any folder and any
// letter case, could be found as the game's own file by a later look-up (another drive
// letter or share on the same folder), so such a path is never written. Windows drops
// trailing blanks and dots from a name.
const WCHAR *const readNames[] = {L"players.dat", L"varnock.cfg", L"tolvane.cfg"};

// A last name that holds the mark of a report's new file (NAME.tolvane-new-PID) is
// refused too: the run of that number would cut it, and the sweep of NAME remove it.
bool hasRefusedName(const WCHAR *path) {
  const WCHAR *leaf = path;
  for (const WCHAR *c = path; *c != 0; ++c)
    if (*c == L'\\' || *c == L'/' || *c == L':') leaf = c + 1;
  int length = lstrlenW(leaf);
  while (length > 0 && (leaf[length - 1] == L' ' || leaf[length - 1] == L'.')) --length;
  for (const WCHAR *name : readNames)
    if (CompareStringOrdinal(leaf, length, name, -1, TRUE) == CSTR_EQUAL) return true;
  static const WCHAR mark[] = L".tolvane-new-";
  const int markLength = sizeof mark / sizeof mark[0] - 1;
  for (int i = 0; i + markLength <= length; ++i)
    if (CompareStringOrdinal(leaf + i, markLength, mark, markLength, TRUE) == CSTR_EQUAL)
      return true;
  return false;
}

// The report being written: the place it goes to and the new file beside it
// (NAME.tolvane-new-PID, see freshLeaf) that holds it until its close; slot -1 when there
// is none.
struct PendingReport {
  int slot;
  volatile LONG named;  // set only while fresh holds the whole name
  WCHAR target[1024];
  WCHAR fresh[1024 + 32];
};
PendingReport pendingReport = {-1, 0, L"", L""};

// The run ends before its report is in place: the new file goes (at once, or once its
// handle closes with the process), yesterday's report stays.
void dropPendingReport() {
  if (InterlockedExchange(&pendingReport.named, 0) != 0) DeleteFileW(pendingReport.fresh);
}

// True when no process of that number runs any more.
bool processGone(DWORD id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (process == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;
  bool gone = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return gone;
}

// The length of the folder part of a full path, its last separator included.
unsigned folderLength(const WCHAR *path) {
  unsigned folder = 0;
  for (unsigned i = 0; path[i] != 0; ++i)
    if (path[i] == L'\\' || path[i] == L'/') folder = i + 1;
  return folder;
}

// Windows' file systems take at most 255 UTF-16 units in one name.
const int nameLimit = 255;

// The last name of the new file of report leaf for process id (room: leaf's length plus
// 40): leaf.tolvane-new-ID, or where that passes the limit, as much of leaf as fits (no
// surrogate pair cut), ~ and a hash of the whole leaf, so that long names that begin
// alike still get new files of their own. The sweep knows a leftover by this name. The
// hash is of the leaf in upper case: names are compared without case, so a run that
// spelled the report otherwise left the same report's new file.
void freshLeaf(const WCHAR *leaf, DWORD id, WCHAR *name) {
  int keep = lstrlenW(leaf);
  int ending = wsprintfW(name, L".tolvane-new-%lu", id);
  if (keep + ending > nameLimit) {
    WCHAR upper[1024];
    const WCHAR *units = leaf;
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, leaf, keep, upper, 1024, nullptr,
                      nullptr, 0) == keep)
      units = upper;
    DWORD hash = 2166136261u;  // FNV-1a over the units
    for (int i = 0; i < keep; ++i) hash = (hash ^ units[i]) * 16777619u;
    ending = wsprintfW(name, L"~%08lx.tolvane-new-%lu", hash, id);
    keep = nameLimit - ending;
    if (leaf[keep] >= 0xDC00 && leaf[keep] <= 0xDFFF) --keep;
  }
  MoveMemory(name + keep, name, (ending + 1) * sizeof(WCHAR));
  CopyMemory(name, leaf, keep * sizeof(WCHAR));
}

// New files of this report that a killed run left behind: one whose process is gone is
// removed; a run still writing keeps its own. Only a name that is exactly the new file's
// name of this report for its number, in any letter case, counts.
void sweepStaleReports() {
  const WCHAR *target = pendingReport.target;
  unsigned folder = folderLength(target);
  WCHAR pattern[1024 + 32];
  CopyMemory(pattern, target, folder * sizeof(WCHAR));
  lstrcpyW(pattern + folder, L"*.tolvane-new-*");
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const WCHAR *name = found.cFileName;
    const WCHAR *end = name + lstrlenW(name);
    const WCHAR *digits = end;
    while (digits > name && digits[-1] >= L'0' && digits[-1] <= L'9') --digits;
    DWORD id = 0;
    for (const WCHAR *c = digits; c < end; ++c) id = id * 10 + (DWORD)(*c - L'0');
    if (digits == end || id == GetCurrentProcessId()) continue;
    WCHAR expected[1024 + 40];
    freshLeaf(target + folder, id, expected);
    if (CompareStringOrdinal(name, -1, expected, -1, TRUE) != CSTR_EQUAL || !processGone(id))
      continue;
    WCHAR stale[1024 + 300];
    if (folder + (unsigned)lstrlenW(name) + 1 > sizeof stale / sizeof stale[0]) continue;
    CopyMemory(stale, target, folder * sizeof(WCHAR));
    lstrcpyW(stale + folder, name);
    DeleteFileW(stale);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

// The console, its colours and the break handler, before the first line is shown.
void platformStart() {
  // A failing drive must fail the operation, not ask the user (no "Retry/Cancel" box).
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  SetConsoleCtrlHandler(onBreak, TRUE);
  console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (console != INVALID_HANDLE_VALUE && !GetConsoleScreenBufferInfo(console, &info)) {
    CloseHandle(console);
    console = INVALID_HANDLE_VALUE;
  }
  if (console == INVALID_HANDLE_VALUE) return;
  // The colours of the cell under the cursor; the console's own when that cannot be read.
  WORD cell = info.wAttributes;
  DWORD read = 0;
  if (!ReadConsoleOutputAttribute(console, &cell, 1, info.dwCursorPosition, &read) || read != 1)
    cell = info.wAttributes;
  startAttributes = info.wAttributes;
  background = (WORD)(cell & 0xF0);
}

// Bit 0 blue, 1 green, 2 red, 3 intensity: the PC colour number as it stands. The
// background's top bit is a bright background on a Windows console, never blink.
unsigned consoleSetColour(unsigned char colour) {
  if (console == INVALID_HANDLE_VALUE) return errorNone;
  if (!SetConsoleTextAttribute(console, (WORD)(background | (colour & 15)))) return lastError();
  colourChanged = true;
  return errorNone;
}

// Every byte as its glyph except BEL, BS, CR and LF, which act as on the PC screen.
unsigned consoleWrite(const unsigned char *bytes, unsigned length) {
  if (console == INVALID_HANDLE_VALUE) return errorNone;
  WCHAR out[128];
  DWORD used = 0;
  for (unsigned i = 0; i < length; ++i) {
    unsigned char value = bytes[i];
    if (value == 0x0A || used == 128) {
      unsigned error = consoleSend(out, used);
      if (error != errorNone) return error;
      used = 0;
    }
    if (value == 0x0A) {
      unsigned error = consoleRowDown();
      if (error != errorNone) return error;
    } else {
      out[used++] = value == 0x07 || value == 0x08 || value == 0x0D ? (WCHAR)value
                                                                    : (WCHAR)cp437Glyphs[value];
    }
  }
  return consoleSend(out, used);
}

unsigned consoleLineEnd() {
  if (console == INVALID_HANDLE_VALUE) return errorNone;
  return consoleSend(L"\r\n", 2);
}

bool breakRequested() { return breakSeen != 0; }

// The Windows console does not echo the break key: the program shows "^C" itself.
bool breakKeyShown() { return false; }

// Called only on the way out after a break: the handler thread may be ending the run too.
void flushKeyboard() {
  claimEnd();
  if (console != INVALID_HANDLE_VALUE) flushConsoleInput();
}

// Windows editors keep lines ended by LF alone (Notepad since 2018, and every
// programmer's editor), and no Windows file name can hold a LF.
bool lineFeedEndsLine() { return true; }

// For the configuration files, which are never written. A folder cannot be opened this
// way: access denied, as on DOS.
unsigned fileOpenRead(const unsigned char *path, unsigned length, bool, PlatformFile *file) {
  unsigned error = openFile(path, length, GENERIC_READ, OPEN_EXISTING, file);
  WCHAR name[512];
  windowsPath(path, length, name, 512);
  guardFile(name, error == errorNone ? files[*file] : INVALID_HANDLE_VALUE);
  return error;
}

// players.dat is opened as the game opens it: a read-only file is refused (5) for every
// user. Windows does that itself; Wine run by root does not, hence the attribute test.
// A device or a pipe holds no records to read: refused the same way.
// Letter case never matters to Windows' file systems.
unsigned fileOpenReadWrite(const unsigned char *path, unsigned length, bool, PlatformFile *file) {
  unsigned error = openFile(path, length, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, file);
  WCHAR name[512];
  windowsPath(path, length, name, 512);
  guardFile(name, error == errorNone ? files[*file] : INVALID_HANDLE_VALUE);
  if (error != errorNone) return error;
  BY_HANDLE_FILE_INFORMATION info;
  FileOperation operation;
  if (GetFileType(files[*file]) != FILE_TYPE_DISK ||
      (GetFileInformationByHandle(files[*file], &info) &&
       (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)) {
    CloseHandle(files[*file]);
    files[*file] = nullptr;
    return errorAccessDenied;
  }
  return errorNone;
}

// A report path is checked by its last name and by the file that is there, if any: a
// disk file, or none, gets a new file beside it (beside the file a link leads to) that
// fileClose puts in its place; a device or a pipe is written as it is.
unsigned fileCreate(const unsigned char *path, unsigned length, PlatformFile *file) {
  WCHAR name[512], full[1024];
  windowsPath(path, length, name, 512);
  if (!fullPath(name, full)) return errorPathNotFound;
  if (hasRefusedName(full) || namesGuardedPlace(full)) return errorAccessDenied;
  FileOperation operation;
  // Shared for deletion too: another run may move its new report over this one meanwhile.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE old = CreateFileW(name, GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  WCHAR *target = pendingReport.target;
  lstrcpyW(target, full);
  if (old == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) return lastError();
  if (old != INVALID_HANDLE_VALUE) {
    if (GetFileType(old) != FILE_TYPE_DISK) {
      int slot = takeSlot(old);
      if (slot < 0) {
        CloseHandle(old);
        return errorTooManyOpenFiles;
      }
      *file = slot;
      return errorNone;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(old, &info)) {
      unsigned error = lastError();
      CloseHandle(old);
      return error;
    }
    bool refused = isGuardedFile(old, &info) ||
                   (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ||
                   (finalPath(old, target) && hasRefusedName(target));
    CloseHandle(old);
    if (refused) return errorAccessDenied;
  }
  unsigned folder = folderLength(target);
  CopyMemory(pendingReport.fresh, target, folder * sizeof(WCHAR));
  freshLeaf(target + folder, GetCurrentProcessId(), pendingReport.fresh + folder);
  InterlockedExchange(&pendingReport.named, 1);
  // Shared for deletion, so that a break on the handler thread can remove it too.
  HANDLE handle =
      CreateFileW(pendingReport.fresh, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    unsigned error = lastError();
    InterlockedExchange(&pendingReport.named, 0);
    return error;
  }
  int slot = takeSlot(handle);
  if (slot < 0) {
    CloseHandle(handle);
    dropPendingReport();
    return errorTooManyOpenFiles;
  }
  pendingReport.slot = slot;
  *file = slot;
  return errorNone;
}

// Reads until count or the end, so only a real end of file gives a short count.
unsigned fileRead(PlatformFile file, unsigned char *buffer, unsigned count, unsigned *got) {
  HANDLE handle = handleOf(file);
  FileOperation operation;
  unsigned total = 0;
  while (total < count) {
    DWORD n = 0;
    if (!ReadFile(handle, buffer + total, count - total, &n, nullptr)) {
      *got = total;
      return lastError();
    }
    if (n == 0) break;
    total += n;
  }
  *got = total;
  return errorNone;
}

// Writes until count, stopping at a write that stores nothing; *written says how far.
static unsigned writeHandle(HANDLE handle, const unsigned char *buffer, unsigned count,
                            unsigned *written) {
  unsigned total = 0;
  while (total < count) {
    DWORD n = 0;
    if (!WriteFile(handle, buffer + total, count - total, &n, nullptr)) {
      *written = total;
      return lastError();
    }
    if (n == 0) break;
    total += n;
  }
  *written = total;
  return errorNone;
}

// A write that stores less than asked stops here; the caller judges the count.
unsigned fileWrite(PlatformFile file, const unsigned char *buffer, unsigned count,
                   unsigned *written) {
  FileOperation operation;
  return writeHandle(handleOf(file), buffer, count, written);
}

// Asked at every end test, so growth during the run is seen.
unsigned fileSize(PlatformFile file, unsigned long *size) {
  LARGE_INTEGER bytes;
  FileOperation operation;
  if (!GetFileSizeEx(handleOf(file), &bytes)) return lastError();
  // unsigned long has 32 bits on Windows: a size past 4 GiB would wrap. Such a size is a
  // failure of the file system's answer (162), as an arithmetic overflow would be.
  unsigned long long count = (unsigned long long)bytes.QuadPart;
  if (count != (unsigned long)count) return errorGeneralFailure;
  *size = (unsigned long)count;
  return errorNone;
}

// A report's new file goes in place of the old one only once it is closed whole; failing
// that, it goes and yesterday's report stays.
unsigned fileClose(PlatformFile file) {
  HANDLE handle = handleOf(file);
  if (handle == INVALID_HANDLE_VALUE) return errorInvalidHandle;
  files[file] = nullptr;
  FileOperation operation;
  bool report = file == pendingReport.slot;
  if (report) pendingReport.slot = -1;
  if (!CloseHandle(handle)) {
    unsigned error = lastError();
    if (report) dropPendingReport();
    return error;
  }
  if (!report) return errorNone;
  // Windows replaces no file that is open, even shared for deletion: a caller reading the
  // old report, or another run looking at it, holds the move up for a moment.
  for (int attempt = 0; !MoveFileExW(pendingReport.fresh, pendingReport.target,
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
       ++attempt) {
    DWORD error = GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || attempt == 100) {
      dropPendingReport();
      return mapError(error);
    }
    Sleep(20);
  }
  InterlockedExchange(&pendingReport.named, 0);
  sweepStaleReports();
  return errorNone;
}

// One reading gives both time and date, so they always belong together.
void clockRead(ClockReading *reading) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  reading->hour = now.wHour;
  reading->minute = now.wMinute;
  reading->year = now.wYear;
  reading->month = now.wMonth;
  reading->day = now.wDay;
}

// Only the run-time error line uses standard output.
// Without a console (a task started detached, a service) no one reads the transcript: a
// missing configuration file is told on standard error as one line, with the full path
// in UTF-8. A failed write changes nothing of the run.
void noticeMissingFile(const unsigned char *words, unsigned wordsLength, const unsigned char *path,
                       unsigned pathLength) {
  if (console != INVALID_HANDLE_VALUE) return;
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  WCHAR name[512], full[1024];
  windowsPath(path, pathLength, name, 512);
  DWORD fullLength = GetFullPathNameW(name, 1024, full, nullptr);
  if (fullLength == 0 || fullLength >= 1024) lstrcpyW(full, name);
  static unsigned char line[4096];
  static const char program[] = "tolvane: ";
  unsigned fill = sizeof program - 1;
  CopyMemory(line, program, fill);
  CopyMemory(line + fill, words, wordsLength);
  fill += wordsLength;
  line[fill++] = ':';
  line[fill++] = ' ';
  int bytes = WideCharToMultiByte(CP_UTF8, 0, full, -1, (char *)line + fill,
                                  (int)(sizeof line - fill - 2), nullptr, nullptr);
  if (bytes > 0) fill += (unsigned)bytes - 1;
  line[fill++] = '\r';
  line[fill++] = '\n';
  unsigned written = 0;
  writeHandle(error, line, fill, &written);
}

unsigned stdoutWriteLine(const unsigned char *bytes, unsigned length) {
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return errorInvalidHandle;
  unsigned written = 0;
  unsigned error = writeHandle(output, bytes, length, &written);
  if (error != errorNone) return error;
  return written < length ? errorShortWrite : errorNone;
}

// The console gets back the colours it had.
void programEnd(unsigned char status) {
  restoreConsole();
  dropPendingReport();
  ExitProcess(status);
}

// Arguments are ignored: tolvane.cfg is the whole configuration.
int main() { runTolvane(); }
