#!/usr/bin/env python3
"""Runs SPLASH.COM under DOSBox with KEYPLAN.COM resident and checks one scripted run.

Each run gets its own temporary directory, mounted as C:, holding the two programs and a
batch file: KEYPLAN installs its timed keystrokes and breaks, SPLASH runs, the batch
turns ERRORLEVEL into STATUS.TXT, and KEYPLAN DUMP writes PLAN.TXT (event times in timer
ticks of 1/18.2 s since KEYPLAN started, the display and keyboard state after the run)
and SCREEN.BIN (the first 4000 bytes of the text buffer).

The animation lasts 223 frames at 70 Hz, about 58 ticks; tick 90 is well inside the key
wait, and the keystroke at tick 100 is the one that must end it.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

WAIT_SNAPSHOT = 90
LATE_KEY = 100
ANIMATION_END = 58

# Each run: the KEYPLAN events, the tick of the event that must end it (later events
# must not happen), its exit status, for a break where it lands, and the attribute of
# "^C" (the one found under the cursor at start, without its blink bit).
RUNS = {
    # Only an extended key (Up: character 0, scan 48h) after the animation: both of
    # its bytes are read and the run ends normally.
    "late-extended-key": dict(events=f"{WAIT_SNAPSHOT}:S {LATE_KEY}:K:4800", ends=LATE_KEY, status=0),
    # A key already waiting when splash starts, an extended key and two piled-up keys
    # during the animation: all discarded, none ends the wait; Ctrl-C then ends it
    # as an ordinary key.
    "keys-before-and-during": dict(
        events=f"0:K:1E61 20:K:4800 40:K:2064 40:K:2065 {WAIT_SNAPSHOT}:S {LATE_KEY}:K:2E03",
        ends=LATE_KEY, status=0),
    # Ctrl-Break while the page is still high: "^C" on the page, window left there; the
    # cell under the cursor was yellow on blue, blinking.
    "break-in-animation": dict(events=f"0:A:9E 20:B {LATE_KEY}:K:1C0D", ends=20, status=255,
                               break_at="animation", attribute=0x1E),
    # Ctrl-Break during the key wait: the wait ends, then the break path.
    "break-in-wait": dict(events=f"{WAIT_SNAPSHOT}:S {LATE_KEY}:B {LATE_KEY + 20}:K:1C0D", ends=LATE_KEY,
                          status=255, break_at="wait", attribute=0x07),
    # DOS gives splash a block of 32 KiB, not a whole segment: the stack moves down to the
    # block's end and the run is the same.
    "in-a-32-kib-block": dict(events=f"{WAIT_SNAPSHOT}:S {LATE_KEY}:K:4800", ends=LATE_KEY, status=0,
                              leave=32),
    # 8 KiB holds the file, so DOS starts it, but not its .bss and stack: splash ends at
    # once with status 8 (not enough memory). KEYPLAN DUMP would not fit either, so only
    # the status is checked.
    "short-of-memory": dict(events=None, status=8, leave=8),
    # Without a VGA (DOSBox's Hercules, CGA and EGA machines, whose video BIOS does not
    # know the display combination service) splash writes one line at the cursor and ends
    # with status 1, the screen as it was: KEYPLAN DUMP runs before and after it.
    "no-vga-hercules": dict(machine="hercules", status=1),
    "no-vga-cga": dict(machine="cga", status=1),
    "no-vga-ega": dict(machine="ega", status=1),
}

REFUSAL = b"SPLASH needs a VGA."

NEVER = 0xFFFF

PLAN = """KEYPLAN {events}
if errorlevel 1 goto planbad
"""
LEAVE = """KEYPLAN LEAVE {kib}
if errorlevel 1 goto planbad
"""
BATCH = """@echo off
{prepare}SPLASH
if errorlevel 255 goto s255
if errorlevel 9 goto sother
if errorlevel 8 goto s8
if errorlevel 2 goto sother
if errorlevel 1 goto s1
echo 0> STATUS.TXT
goto dump
:s255
echo 255> STATUS.TXT
goto dump
:s8
echo 8> STATUS.TXT
goto dump
:s1
echo 1> STATUS.TXT
goto dump
:sother
echo other> STATUS.TXT
goto dump
:planbad
echo plan> STATUS.TXT
:dump
{dump}exit
"""


# The refused runs: the state before splash goes to BEFORE.TXT and BEFORE.BIN. (KEYPLAN
# stays resident for DUMP only; its one event, a snapshot at tick 1, changes nothing.)
REFUSED_PREPARE = """KEYPLAN 1:S
if errorlevel 1 goto planbad
KEYPLAN DUMP
ren PLAN.TXT BEFORE.TXT
ren SCREEN.BIN BEFORE.BIN
"""


def parse_plan(text):
    """PLAN.TXT as a dict of its key=value lines plus a list of its events."""
    fields, events = {}, []
    for line in text.splitlines():
        key, _, value = line.partition("=")
        if key == "event":
            tick, kind, *rest = value.split(" ", 2)
            event = {"tick": int(tick), "kind": kind, "empty": 0}
            rest = rest[0] if rest else ""
            for part in rest.replace(" crtc=", "|crtc=").replace(" empty=", "|empty=").split("|"):
                k, _, v = part.partition("=")
                event[k] = v if k == "crtc" else int(v)
            events.append(event)
        else:
            fields[key] = value
    return fields, events


def run_dosbox(args, run):
    work = tempfile.mkdtemp(prefix="splash-dos-")
    try:
        home = os.path.join(work, "home")
        drive = os.path.join(work, "c")
        os.mkdir(home)
        os.mkdir(drive)
        shutil.copy(args.splash, os.path.join(drive, "SPLASH.COM"))
        shutil.copy(args.keyplan, os.path.join(drive, "KEYPLAN.COM"))
        if "machine" in run:
            prepare, dump = REFUSED_PREPARE, "KEYPLAN DUMP\n"
            conf = os.path.join(work, "dosbox.conf")
            with open(args.conf) as f:
                settings = f.read()
            with open(conf, "w") as f:
                f.write(re.sub(r"^machine=.*$", f"machine={run['machine']}", settings, flags=re.M))
        else:
            prepare = PLAN.format(events=run["events"]) if run["events"] else ""
            if "leave" in run:
                prepare += LEAVE.format(kib=run["leave"])
            dump = "KEYPLAN DUMP\n" if run["events"] else ""
            conf = args.conf
        batch = BATCH.format(prepare=prepare, dump=dump)
        with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
            f.write(batch.replace("\n", "\r\n").encode("ascii"))
        env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        command = [args.dosbox, "-conf", conf, "-c", f"mount c {drive}", "-c", "c:", "-c", "RUN.BAT"]
        try:
            log = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, timeout=120).stdout.decode("latin-1")
        except subprocess.TimeoutExpired as e:
            log = (e.stdout or b"").decode("latin-1") + "\n(DOSBox timed out)"
        results = {}
        for name in ("STATUS.TXT", "PLAN.TXT", "SCREEN.BIN", "BEFORE.TXT", "BEFORE.BIN"):
            path = os.path.join(drive, name)
            results[name] = open(path, "rb").read() if os.path.exists(path) else None
        return results, log
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_refused(run, results, log):
    """The screen after the run is the one before it with the refusal written at the
    cursor, and the cursor at the start of the next row."""
    if any(results[name] is None for name in ("STATUS.TXT", "PLAN.TXT", "SCREEN.BIN", "BEFORE.TXT",
                                              "BEFORE.BIN")):
        return [f"the run did not finish; DOSBox said:\n{log}"], ""
    plan_text = results["PLAN.TXT"].decode("ascii", "replace")
    before, _ = parse_plan(results["BEFORE.TXT"].decode("ascii", "replace"))
    after, _ = parse_plan(plan_text)
    problems = []

    def expect(what, actual, wanted):
        if actual != wanted:
            problems.append(f"{what}: {actual!r}, expected {wanted!r}")

    expect("exit status", results["STATUS.TXT"].decode("ascii").strip(), str(run["status"]))
    for field in ("mode", "cursor", "crtc", "breakVectorKept"):
        expect(f"{field} after the run (before it: {before.get(field)!r})", after.get(field),
               before.get(field))
    row, column = divmod(int(before["at"], 16), 256)
    if row >= 24 or column + len(REFUSAL) > 80:
        return [f"the cursor at row {row}, column {column} leaves no room for the line"], plan_text
    expect("cursor after the run", after.get("at"), f"{row + 1:02X}00")
    screen = bytearray(results["BEFORE.BIN"])
    for i, byte in enumerate(REFUSAL):
        screen[(row * 80 + column + i) * 2] = byte
    if results["SCREEN.BIN"] != bytes(screen):
        changed = [i // 2 for i in range(4000) if results["SCREEN.BIN"][i] != screen[i]]
        problems.append(f"text buffer differs from the one before plus the line in cells "
                        f"{changed[:10]}; row {changed[0] // 80} holds "
                        f"{results['SCREEN.BIN'][changed[0] // 80 * 160:][:160:2]!r}")
    return problems, plan_text


def check(args, name):
    run = RUNS[name]
    results, log = run_dosbox(args, run)
    if "machine" in run:
        return check_refused(run, results, log)
    problems = []
    if run["events"] is None:
        if results["STATUS.TXT"] is None:
            return [f"the run did not finish; DOSBox said:\n{log}"], ""
        status = results["STATUS.TXT"].decode("ascii").strip()
        return ([] if status == str(run["status"]) else
                [f"exit status: {status!r}, expected {str(run['status'])!r}"]), ""
    if results["STATUS.TXT"] is None or results["PLAN.TXT"] is None or results["SCREEN.BIN"] is None:
        return [f"the run did not finish; DOSBox said:\n{log}"], ""
    plan_text = results["PLAN.TXT"].decode("ascii", "replace")
    fields, recorded = parse_plan(plan_text)
    screen = results["SCREEN.BIN"]

    def expect(what, actual, wanted):
        if actual != wanted:
            problems.append(f"{what}: {actual!r}, expected {wanted!r}")

    expect("exit status", results["STATUS.TXT"].decode("ascii").strip(), str(run["status"]))
    expect("video mode after the run", fields.get("mode"), "03")
    expect("keyboard buffer empty after the run", fields.get("keyboardEmpty"), "1")
    expect("INT 1Bh vector put back", fields.get("breakVectorKept"), "1")
    elapsed = int(fields.get("elapsed", "0"))
    if elapsed < run["ends"]:
        problems.append(f"splash ended at tick {elapsed}, before the event of tick {run['ends']}")
    for event in recorded:
        if event["tick"] > run["ends"]:
            if event["done"] != NEVER:
                problems.append(f"splash still ran at tick {event['tick']}")
        elif event["kind"] == "S":
            expect("window registers (start address, preset row scan) during the key wait",
                   event.get("crtc"), "0000 00")
        elif event["kind"] in "KB":
            if event["empty"] == NEVER:
                problems.append(f"keystroke of tick {event['tick']} was never taken from the buffer")
            elif event["tick"] < ANIMATION_END and event["empty"] > ANIMATION_END:
                problems.append(f"keystroke of tick {event['tick']} still waited after the animation "
                                f"(taken at tick {event['empty']})")

    if "break_at" not in run:
        expect("window registers after the run", fields.get("crtc"), "0000 00")
        expect("cursor shape after the run", fields.get("cursor"), "0607")
        expect("text buffer after the run", screen, b"\x20\x07" * 2000)
    else:
        attribute = run["attribute"]
        expect("cursor shape after a break", fields.get("cursor"), "2000")
        expect("first two cells after a break", screen[:4], bytes([0x5E, attribute, 0x43, attribute]))
        crtc = fields.get("crtc")
        if run["break_at"] == "wait":
            expect("window registers after a break in the wait", crtc, "0000 00")
        elif crtc == "0000 00":
            problems.append("the window was moved to the top after a break in the animation")
        page = open(args.page, "rb").read()
        expect("text buffer past the first two cells", screen[4:].hex(), page[4:4000].hex())
    return problems, plan_text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dosbox", required=True)
    parser.add_argument("--conf", required=True)
    parser.add_argument("--splash", required=True)
    parser.add_argument("--keyplan", required=True)
    parser.add_argument("--page", required=True, help="the 4000-byte page image built into SPLASH.COM")
    parser.add_argument("run", choices=sorted(RUNS))
    args = parser.parse_args()
    problems, plan_text = check(args, args.run)
    if problems:
        print(f"{args.run}: FAILED")
        for problem in problems:
            print("  " + problem)
        print("PLAN.TXT:\n" + plan_text)
        return 1
    print(f"{args.run}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
