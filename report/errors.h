// The failure path of the run: every checked file and console operation passes its outcome
// here. A failure writes the run-time error line to standard output and ends the program
// with the error number; a keyboard break ends it with 255.
//
// A location names the call site in the error line as SSSS:OOOO: the high half is the
// caller's file (1 transcript, 2 configuration, 3 player file, 5 report), the low half the
// call site in it. Each file keeps its own.
#ifndef TOLVANE_ERRORS_H
#define TOLVANE_ERRORS_H

[[noreturn]] void runtimeError(unsigned number, unsigned long location);
void checkBreak();
void checkOperation(unsigned error, unsigned long location);

#endif
