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
  uint64_t textCopied = 0;  // the version in `text`, once `copied`
  bool copied = false;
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
      // The frame shows the text of its start. Written since, the buffer shows from the
      // next frame on; the loop waits for it unless its own copy is the frame's.
      bool waitsForFrame = false;
      if (paint && vga.textVersion == frame.textVersion) {
        std::memcpy(text, vga.text, sizeof text);
        textCopied = frame.textVersion;
        copied = true;
      } else if (paint && !(copied && textCopied == frame.textVersion)) {
        paint = false;
        waitsForFrame = true;
      }
      settled = !blinks && vgaWindowSettled() && !waitsForFrame;
      pc.displayIdle = settled;
      pc.wakeSent = false;
    }
    if (paint) {
      hostShowPicture(frame, text);
      shown = key;
      first = false;
      PcHold hold;
      figuresFramePresented(hostNow());
      if (!pc.clockStarted) {
        // The display's clock starts now, at the power-on picture just shown, and the
        // program with it: the PC is switched on afresh, as nothing has touched it yet.
        vgaPowerOn(hostNow());
        pc.clockStarted = true;
        hostWakeProgram();
      }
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
