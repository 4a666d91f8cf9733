// A private X server for tests and the bench: starts Xvfb on a display number it picks
// itself, runs splash on it, and looks at and types into splash's window (XTest).
#ifndef SPLASH_TESTS_X_SESSION_H
#define SPLASH_TESTS_X_SESSION_H

#include <X11/Xlib.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct XSession {
  pid_t server;
  std::string display;  // ":N"
  Display *connection;
  pid_t program;
  Window window;
  std::string errorPath;  // the program's standard error goes into this file
};

// False (with a message on stderr) if Xvfb does not come up within a few seconds. The
// screen is given as Xvfb takes it: width x height x depth.
bool startXSession(XSession &session, const char *screen = "1024x768x24");
void stopXSession(XSession &session);
// Starts the program on the session's display with extra environment entries and
// these signals ignored, as nohup or a shell's background job leaves them.
void startProgram(XSession &session, const std::string &path,
                  const std::vector<std::string> &environment = {},
                  const std::vector<int> &ignoredSignals = {});
// What the program has written on its standard error so far.
std::string programErrors(XSession &session);
// Waits for the program's window to be mapped; false after `seconds`.
bool waitForWindow(XSession &session, double seconds);
// The window's dots as 0xRRGGBB, row by row.
std::vector<unsigned> grabWindow(XSession &session);
// Waits until the picture has not changed for `steadySeconds`; false after `seconds`.
bool waitForSteadyPicture(XSession &session, double steadySeconds, double seconds);
// Waits until `matches` has held for the window's picture for `holdSeconds` on end;
// false after `seconds`.
bool waitForPicture(XSession &session, bool (*matches)(const std::vector<unsigned> &),
                    double holdSeconds, double seconds);
void pressKey(XSession &session, const char *keyName);
void closeWindow(XSession &session);
// Destroys the program's window, as `xdotool windowclose` does; false if none is mapped.
bool destroyWindow(XSession &session);
// The program's exit status, 256 + the signal if one killed it, -1 if still running after
// `seconds`.
int waitForProgram(XSession &session, double seconds);
bool programRunning(XSession &session);

#endif
