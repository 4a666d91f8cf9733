// Every picture splash shows, seen by a host of the test's own: the program and the
// emulated PC's display loop run as in the real programs, over host primitives that
// record each picture the loop shows. Each run is a child process, so that every run
// starts from a freshly loaded program. The pictures of the page must follow the drop
// (trajectory_check.h), the first one included, on a quiet machine and with every core
// busy; a host whose first picture takes long to show must still show the whole drop.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "platform.h"
#include "splash.h"
#include "trajectory_check.h"
#include "vga.h"

namespace {

// What one shown picture was.
struct Picture {
  int64_t shownNs;  // host time the picture was handed to the host
  uint64_t frame;
  int offset;  // the window's first scan line, when `page`
  bool page;   // the text buffer holds the page where the program put it
  bool blank;  // nothing but blank cells
};

// How a run's host behaves.
struct HostSettings {
  int holdFirstMs = 0;  // the first picture takes this long to show
  // >= 0: a picture shows at the host's next refresh, 60 times a second, this long
  // after the emulated display's start and every 1/60 s from there; the host's present
  // returns then.
  int64_t refreshPhaseNs = -1;
};
const int64_t hostRefreshNs = 16666667;
int64_t poweredOnNs;

HostSettings settings;
std::mutex lock;
std::condition_variable programWakes;
std::mutex displayLock;
std::condition_variable displayWakes;
bool displayWoken;
std::vector<Picture> pictures;
uint64_t firstPageFrame;  // 0 until the page was first shown
bool keyPressed;

bool isBlank(const unsigned char *text) {
  for (unsigned i = 0; i < vgaTextBytes; i += 2)
    if ((text[i] != 0 && text[i] != 0x20) || (text[i + 1] & 0x70)) return false;
  return true;
}

// The run in the child: the program's thread and the display loop, then the pictures
// down the pipe and the program's status as the child's.
[[noreturn]] void runChild(int out) {
  alarm(60);
  pcPowerOn();
  poweredOnNs = hostNow().ns;
  std::thread(pcRunProgram).detach();
  int status = pcRunDisplay();
  size_t bytes = pictures.size() * sizeof(Picture);
  const char *from = (const char *)pictures.data();
  while (bytes > 0) {
    ssize_t n = write(out, from, bytes);
    if (n <= 0) break;
    from += n;
    bytes -= (size_t)n;
  }
  _exit(status);
}

// One run of splash over the test's host; false if it did not end with status 0.
bool runSplashOnce(const HostSettings &given, std::vector<Picture> *shown) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    settings = given;
    runChild(pipeEnds[1]);
  }
  close(pipeEnds[1]);
  std::vector<char> bytes;
  char buffer[65536];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  close(pipeEnds[0]);
  int status;
  waitpid(child, &status, 0);
  shown->resize(bytes.size() / sizeof(Picture));
  std::memcpy(shown->data(), bytes.data(), shown->size() * sizeof(Picture));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The offsets of the page's pictures before the key; false with a reason for any
// other picture among them but a blank one before the page.
bool pageOffsets(const std::vector<Picture> &shown, std::vector<int> *offsets,
                 std::vector<std::string> *why) {
  for (const Picture &picture : shown) {
    if (picture.page) {
      offsets->push_back(picture.offset);
    } else if (!picture.blank || !offsets->empty()) {
      why->push_back("a picture of neither the page nor a blank screen, frame " +
                     std::to_string(picture.frame));
      return false;
    }
  }
  return true;
}

// One process per core, each spinning until the record goes.
struct BusyCores {
  std::vector<pid_t> spinners;
  BusyCores() {
    cpu_set_t cores;
    int count = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    for (int i = 0; i < count; i++) {
      pid_t child = fork();
      if (child == 0) {
        alarm(120);
        for (volatile unsigned long n = 0;; n++) {
        }
      }
      spinners.push_back(child);
    }
  }
  ~BusyCores() {
    for (pid_t child : spinners) kill(child, SIGKILL);
    for (pid_t child : spinners) waitpid(child, nullptr, 0);
  }
};

std::string lines(const std::vector<std::string> &why) {
  std::string text;
  for (const std::string &line : why) text += "  " + line + "\n";
  return text;
}

void expectTheDrop(const HostSettings &given, int runs, const char *what,
                   bool fromTheRaisedPage = false) {
  for (int run = 0; run < runs; run++) {
    std::vector<Picture> shown;
    ASSERT_TRUE(runSplashOnce(given, &shown)) << what << ": run " << run << " did not end with 0";
    std::vector<int> offsets;
    std::vector<std::string> why;
    if (pageOffsets(shown, &offsets, &why)) wrongOffsets(offsets, &why);
    if (fromTheRaisedPage && !offsets.empty() && offsets.front() != 320)
      why.push_back("the first picture of the page is at offset " +
                    std::to_string(offsets.front()) + ", not raised");
    ASSERT_TRUE(why.empty()) << what << ", run " << run << ", " << offsets.size()
                             << " pictures of the page:\n"
                             << lines(why);
  }
}

// A host whose present returns at its own refresh, 60 times a second: at 13 ms its
// refresh falls after the emulated retrace, where the program puts the page into the
// buffer of a frame that began before it.
TEST(EveryFrame, FollowsTheDropOnAQuietMachine) {
  for (int64_t phaseMs : {-1, 6, 13}) {
    HostSettings host;
    host.refreshPhaseNs = phaseMs < 0 ? -1 : phaseMs * 1000000;
    expectTheDrop(
        host, 1,
        phaseMs < 0 ? "a present that returns at once" : "a present at the host's refresh");
  }
}

// A host whose first picture takes half a second to show, as a graphics stack that
// starts slowly: the drop is seen whole, from the raised page on.
TEST(EveryFrame, TheWholeDropAfterASlowFirstPicture) {
  HostSettings host;
  host.holdFirstMs = 500;
  expectTheDrop(host, 1, "the first picture held back", true);
}

TEST(EveryFrame, FollowsTheDropWithEveryCoreBusy) {
  BusyCores busy;
  HostSettings refresh13;
  refresh13.refreshPhaseNs = 13000000;
  expectTheDrop(HostSettings(), 1, "every core busy");
  expectTheDrop(refresh13, 1, "every core busy, a present at the host's refresh");
}

}  // namespace

// The host primitives of the test's host.

HostTime hostNow() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return HostTime{(int64_t)t.tv_sec * 1000000000 + t.tv_nsec};
}

void hostLock() { lock.lock(); }

void hostUnlock() { lock.unlock(); }

void hostProgramWaits(HostTime until) {
  std::unique_lock<std::mutex> hold(lock, std::adopt_lock);
  if (until.ns == hostForever.ns) {
    programWakes.wait(hold);
  } else {
    programWakes.wait_until(
        hold, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(until.ns)));
  }
  hold.release();
}

void hostWakeProgram() { programWakes.notify_all(); }

void hostSleepUntil(HostTime when) {
  timespec t;
  t.tv_sec = (time_t)(when.ns / 1000000000);
  t.tv_nsec = (long)(when.ns % 1000000000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

void hostWakeDisplay() {
  std::lock_guard<std::mutex> hold(displayLock);
  displayWoken = true;
  displayWakes.notify_all();
}

// Space, once the program is surely past the animation: it takes one step a frame.
void hostTakeEvents(int timeoutMs) {
  {
    std::unique_lock<std::mutex> hold(displayLock);
    displayWakes.wait_for(hold, std::chrono::milliseconds(std::min(timeoutMs, 20)),
                          [] { return displayWoken; });
    displayWoken = false;
  }
  bool due;
  {
    PcHold hold;
    due = firstPageFrame != 0 && vga.frame.number > firstPageFrame + trajectorySteps + 10;
  }
  if (due && !keyPressed) {
    keyPressed = true;
    pcKeyPressed(PcKey{0x39, false}, 0, false);
    pcKeyReleased(PcKey{0x39, false});
  }
}

bool hostBreakRequested() { return false; }

bool hostNeedsWholePicture() { return false; }

void hostShowPicture(const VgaFrame &frame, const unsigned char *text) {
  if (keyPressed) return;  // the program's own last mode set, after the key
  if (pictures.empty() && settings.holdFirstMs > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.holdFirstMs));
  if (settings.refreshPhaseNs >= 0) {
    int64_t since = hostNow().ns - poweredOnNs - settings.refreshPhaseNs;
    int64_t refresh = since < 0 ? 0 : since / hostRefreshNs + 1;
    hostSleepUntil(HostTime{poweredOnNs + settings.refreshPhaseNs + refresh * hostRefreshNs});
  }
  Picture picture = {};
  picture.shownNs = hostNow().ns;
  picture.frame = frame.number;
  picture.page = std::memcmp(text, pageBlock + pageHeaderBytes, pageBytes) == 0;
  picture.blank = isBlank(text);
  picture.offset = (int)(frame.startAddress / 80 * vgaCellLines + frame.presetRowScan);
  if (picture.page && firstPageFrame == 0) firstPageFrame = frame.number;
  pictures.push_back(picture);
}
