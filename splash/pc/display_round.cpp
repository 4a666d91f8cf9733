// The main thread's display loop: the host's events go into the emulated keyboard or
// take the break path (bios_face.cpp), and the newest emulated frame is shown at each
// refresh, or not at all while the picture cannot change.
#include <cstring>

#include "host.h"
#include "run_figures.h"
#include "vga.h"

// Whole milliseconds from now until `when`, rounded up, for the host's wait.
static int millisecondsUntil(HostTime when) {
  int64_t left = when.ns - hostNow().ns;
  if (left <= 0) return 0;
  int64_t ms = (left + 999999) / 1000000;
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : (int)ms;
}

// While the picture cannot change by itself (no blinking, the window registers already
// shown) the loop sleeps until an event or a write of the program wakes it.
int pcRunDisplay() {
  static unsigned char text[vgaTextBytes];
  VgaPictureKey shown = {};  // never compared before the first picture
  bool first = true;
  for (;;) {
    if (hostBreakRequested()) pcBreak();
    VgaFrame frame;
    VgaPictureKey key;
    bool settled, late, paint;
    {
      PcHold hold;
      if (pc.endRequested) return pc.exitStatus;
      HostTime real = hostNow();
      DisplayTime runsTo = vgaDisplayRunsTo(real);
      // The program is late: the display waits for it, and looks again shortly.
      late = runsTo.ns < vgaDisplayClock(real).ns;
      vgaAdvance(runsTo);
      frame = vga.frame;
      bool blinks = vgaPictureBlinks(frame, vga.text);
      key = vgaPictureKey(frame, blinks);
      paint = first || hostNeedsWholePicture() || !vgaSamePicture(key, shown);
      if (paint) std::memcpy(text, vga.text, sizeof text);
      settled = !blinks && vgaWindowSettled();
      pc.displayIdle = settled;
      pc.wakeSent = false;
    }
    if (paint) {
      hostShowPicture(frame, text);
      shown = key;
      first = false;
      PcHold hold;
      figuresFramePresented(hostNow());
    }
    HostTime nextFrame;
    {
      PcHold hold;
      nextFrame = vgaHostTime(vgaNextFrameStart(vgaDisplayClock(hostNow())));
    }
    hostTakeEvents(settled ? 1000 : late ? 1 : millisecondsUntil(nextFrame));
    PcHold hold;
    pc.eventRounds++;
    hostWakeProgram();
  }
}
