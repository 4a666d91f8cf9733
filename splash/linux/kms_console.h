// The Linux console under a KMS display (kms_console.cpp): its keyboard mode kept and put
// back, and what it lacks for splash.
#ifndef SPLASH_LINUX_KMS_CONSOLE_H
#define SPLASH_LINUX_KMS_CONSOLE_H

#include <string>

// Notes the console in front and its keyboard mode, before SDL changes it.
void consoleKeep();
// Turns the console's own handling of the keys off while splash shows on it.
void consoleKeysOff();
// Puts the noted keyboard mode back; safe to call on any way out, a signal's included.
void consoleRestore();
// True when an input device that is a keyboard can be read; else false with why not.
bool consoleKeyboard(std::string *why);
// Why SDL found no KMS display where it says no more than that: no KMS driver is
// loaded, or another program holds every display. False when neither is so.
bool consoleKmsProblem(std::string *why);

#endif
