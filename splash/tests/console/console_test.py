#!/usr/bin/python3
"""splash from its Debian package on a bare Linux console: a PC in qemu (vm.py) with a KMS
display and no desktop, splash run as root.

Usage: console_test.py PACKAGE.deb WORK_DIR [--pi ARM64_PACKAGE.deb] [unittest options and cases]

Each class is one boot. At rest the screen (the monitor's screendump) equals splash's
picture on Xvfb at the same size, byte for byte, and still does 3 s later; a key ends it
with 0. The first boot also runs the ways it ends at once (no KMS driver, another program
holding the display, no keyboard), Ctrl-Pause, SIGTERM during start-up (the console's
keyboard mode put back), whether the drop is seen from its first steps, and whether keys
reach a reader on tty1 when splash was started from the serial line. The Pi's path, with
--pi: the arm64 package on qemu's ARM board (virt) with virtio-gpu, at rest as the PC's
splash on Xvfb, and a key. Where qemu or the
packages cannot be had, every case is skipped with the reason. VARNOCK_RESULTS, when set,
names a file to which each case is added as "pass|fail|skip NAME[: why]".
"""
import os
import struct
import subprocess
import sys
import time
import unittest

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
import vm  # noqa: E402

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__)))))
DEB = WORK = PI_DEB = None
BUILT = {}  # for each package (vmlinuz, initrd, architecture), or why its machine cannot run
REFERENCES = {}
REST_SECONDS = 120  # start-up under TCG on a loaded machine is slow
CONSOLE_MODE = 'unicode'  # tty1's keyboard mode before each run, as a console in UTF-8 has it


def machine_files(deb, work):
    if deb not in BUILT:
        try:
            BUILT[deb] = vm.build_root(deb, work)
        except vm.CannotRun as e:
            BUILT[deb] = str(e)
    if isinstance(BUILT[deb], str):
        raise unittest.SkipTest(BUILT[deb])
    return BUILT[deb]


def read_xwd(data):
    """A 32-bit ZPixmap XWD dump (xwd -root) as an RGB picture."""
    fields = struct.unpack_from('>25I', data)
    header, width, height = fields[0], fields[4], fields[5]
    byte_order, bits, line, colours = fields[7], fields[11], fields[12], fields[19]
    assert bits == 32, 'xwd: %d bits per pixel' % bits
    start = header + colours * 12
    raw = 'BGRX' if byte_order == 0 else 'XRGB'
    return Image.frombytes('RGB', (width, height), data[start:start + line * height], 'raw', raw, line)


def xvfb_picture(width, height):
    """The package's splash at rest on a private Xvfb screen of the size, grabbed with xwd."""
    if (width, height) in REFERENCES:
        return REFERENCES[width, height]
    read, write = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '%dx%dx24' % (width, height),
                               '-nolisten', 'tcp'], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b''
    while not number.endswith(b'\n'):
        chunk = os.read(read, 16)
        if not chunk:
            raise AssertionError('Xvfb did not start')
        number += chunk
    os.close(read)
    env = dict(os.environ, DISPLAY=':' + number.decode().strip())
    env.pop('WAYLAND_DISPLAY', None)
    program = subprocess.Popen([os.path.join(WORK, 'splash')], env=env)
    try:
        started, last = time.time(), None
        while True:
            if time.time() - started > 60:
                raise AssertionError('splash on Xvfb did not come to rest')
            time.sleep(0.5)
            frame = read_xwd(subprocess.run(['xwd', '-root', '-silent'], env=env, check=True,
                                            stdout=subprocess.PIPE).stdout)
            if time.time() - started > 4.5 and last is not None and frame.tobytes() == last.tobytes() \
                    and frame.getbbox():
                break
            last = frame
    finally:
        program.terminate()
        program.wait(10)
        server.terminate()
        server.wait(10)
    REFERENCES[width, height] = frame
    return frame


def differing(a, b):
    """None when two pictures are equal dot for dot, else where they differ."""
    if a.size != b.size:
        return 'sizes %s and %s' % (a.size, b.size)
    box = ImageChops.difference(a, b).getbbox()
    return box and 'dots differ within %s' % (box,)


class Boot(unittest.TestCase):
    """One machine with a display device at a size; splash's runs in it."""
    device, width, height = 'bochs-display', 1024, 768
    modules = ('display', 'keyboard')

    @classmethod
    def package(cls):
        return DEB, WORK

    @classmethod
    def setUpClass(cls):
        built = machine_files(*cls.package())
        machine_files(DEB, WORK)  # the reference is the PC's splash on Xvfb
        cls.reference = xvfb_picture(cls.width, cls.height)
        cls.log = os.path.join(WORK, '%s-%s-%dx%d.log' % (cls.__name__, cls.device, cls.width, cls.height))
        try:
            cls.machine = vm.Machine(built, cls.device, cls.width, cls.height, cls.log)
        except vm.CannotRun as e:
            raise unittest.SkipTest(str(e))
        try:
            for name in cls.modules:
                cls.machine.load(name)
        except BaseException:
            cls.machine.close()  # tearDownClass is not called after a failed setUpClass
            raise

    @classmethod
    def tearDownClass(cls):
        cls.machine.close()

    def shell(self, line, seconds=60):
        return self.machine.shell(line, seconds)

    def start(self, on='/dev/tty1', run='splash'):
        """Starts splash (the command `run`) in the background: on tty1 as its own
        session's terminal, as a start script on the console does, or from the serial
        line's shell (on=None), as a service or a login elsewhere would."""
        # A console left with its keyboard off by a case before would hide this one's.
        self.shell('kbmode /dev/tty1 %s; rm -f /tmp/status /tmp/pid /tmp/err' % CONSOLE_MODE)
        if on:
            line = "setsid sh -c 'echo $$ >/tmp/pid; exec %s <%s >%s 2>/tmp/err'" % (run, on, on)
        else:
            line = "sh -c 'echo $$ >/tmp/pid; exec %s 2>/tmp/err'" % run
        status, output = self.shell('(%s; echo $? >/tmp/status) >/dev/null 2>&1 &' % line)
        self.assertEqual(status, 0, output)

    def status(self, seconds):
        """splash's exit status and standard error; None for a splash still running after
        `seconds`, which is then killed."""
        deadline = time.monotonic() + seconds
        while True:
            status, output = self.shell('cat /tmp/status 2>/dev/null')
            if status == 0 and output.strip():
                return int(output), self.shell('cat /tmp/err')[1]
            if time.monotonic() > deadline:
                self.shell('kill -KILL $(cat /tmp/pid); sleep 1')
                return None, self.shell('cat /tmp/err')[1]
            time.sleep(0.5)

    def wait_for_rest(self):
        """Waits until the screen equals the picture on Xvfb; the last difference if not."""
        deadline = time.monotonic() + REST_SECONDS
        while True:
            screen = self.machine.screendump()
            difference = differing(screen, self.reference)
            if not difference or time.monotonic() > deadline:
                return difference, screen
            time.sleep(0.5)

    def save(self, picture, name):
        path = os.path.join(WORK, '%s-%s.png' % (type(self).__name__, name))
        picture.save(path)
        return path

    def check_rest(self):
        """The picture at rest equals Xvfb's, now and 3 s later."""
        difference, screen = self.wait_for_rest()
        self.assertIsNone(difference, 'at rest: %s (%s); splash wrote %r' % (
            difference, self.save(screen, 'rest'), self.shell('cat /tmp/err /tmp/status')[1]))
        time.sleep(3)
        screen = self.machine.screendump()
        difference = differing(screen, self.reference)
        self.assertIsNone(difference, '3 s later: %s (%s)' % (difference, self.save(screen, 'later')))


class AtRest(Boot):
    def test_at_rest_as_on_xvfb_and_a_key_ends_it_with_0(self):
        self.start()
        self.check_rest()
        self.machine.sendkey('spc')
        self.assertEqual(self.status(30), (0, ''))


class AtRestBochs1920(AtRest):
    width, height = 1920, 1080  # two pictures of this size do not fit in 16 MB


class AtRestVirtio1024(AtRest):
    device = 'virtio-gpu-pci'


class AtRestVirtio1920(AtRest):
    device, width, height = 'virtio-gpu-pci', 1920, 1080


class AtRestPi(AtRest):
    """The arm64 package on an ARM board, as Raspberry Pi OS runs it through KMS."""
    device, width, height = 'virtio-gpu-pci', 1920, 1080

    @classmethod
    def package(cls):
        if not PI_DEB:
            raise unittest.SkipTest('no arm64 package given (--pi; tools/build-deb arm64 makes it)')
        return PI_DEB, os.path.join(WORK, 'arm64')


def one_line(test, errors):
    test.assertEqual(errors.count('\n'), 1, 'not one line: %r' % errors)
    test.assertTrue(errors.startswith('splash: '), errors)


def red_bottom(picture):
    """The lowest screen row of the page's red frame down the left edge (dot 6 of the
    VGA's column 0), None when no dot of it is on the screen."""
    x = picture.width * 13 // 1440
    red = [y for y in range(picture.height) if picture.getpixel((x, y)) == (0xAA, 0, 0)]
    return red[-1] if red else None


class Console(Boot):
    """The cases in order, as the machine's modules are loaded: none, the display's, the
    keyboard's."""
    modules = ()

    def test_1_no_kms_driver_one_line_and_status_1(self):
        self.start()
        status, errors = self.status(60)
        self.assertEqual(status, 1, errors)
        one_line(self, errors)
        self.assertIn('no KMS driver', errors)

    def test_2_no_keyboard_one_line_and_status_1(self):
        self.machine.load('display')
        self.start()
        status, errors = self.status(60)
        self.assertEqual(status, 1, 'still showing with no keyboard to read' if status is None else errors)
        one_line(self, errors)
        self.assertIn('keyboard', errors)

    def test_3_a_user_outside_the_input_group_one_line_and_status_1(self):
        self.machine.load('keyboard')
        # The display may be opened by the video group, the keyboard only by root: the
        # user bbs is in the video group alone.
        self.shell('chgrp video /dev/dri/card*; chmod 660 /dev/dri/card*; chmod 600 /dev/input/event*')
        self.start(run='su bbs -c splash')
        status, errors = self.status(60)
        self.assertEqual(status, 1, 'still showing with no keyboard to read' if status is None else errors)
        one_line(self, errors)
        self.assertIn('input group', errors)

    def test_3_sigterm_in_start_up_puts_the_keyboard_mode_back(self):
        self.start()
        # Once SDL has turned the console's keyboard off, before the page is up.
        status, output = self.shell('until [ -s /tmp/pid ]; do :; done; kbmode /dev/tty1 off-then-term $(cat /tmp/pid)', 60)
        self.assertEqual(status, 0, output)
        self.assertEqual(self.status(30)[0], 255)
        self.assertEqual(self.shell('kbmode /dev/tty1')[1], CONSOLE_MODE + '\n')

    def test_4_the_drop_is_seen_from_its_first_steps(self):
        self.start()
        rest = red_bottom(self.reference)
        offsets = []
        first = moving = in_place = None  # when the page was first seen, last seen moving, in place since
        deadline = time.monotonic() + REST_SECONDS
        while time.monotonic() < deadline:
            now = time.monotonic()
            bottom = red_bottom(self.machine.screendump())
            if bottom is None:
                continue
            offset = round((rest - bottom) * 400 / self.height)
            if not offsets or offsets[-1] != offset:
                offsets.append(offset)
            first = first or now
            # The page stands in place for a frame at each floor contact; for 2 s only
            # at rest, where a key ends it.
            if offset:
                moving, in_place = now, None
            elif in_place is None:
                in_place = now
            elif now - in_place > 2:
                break
        self.machine.sendkey('spc')
        self.assertEqual(self.status(30)[0], 0)
        # The drop takes 3.2 s from the first step: shown from its start, the page is seen
        # moving for nearly all of it, however slowly the machine shows its pictures. A
        # clock that ran before the first picture was up leaves 0.3 to 2.3 s here.
        self.assertIsNotNone(moving, 'the page was never seen moving')
        self.assertGreater(moving - first, 2.5, 'the page was seen moving for %.2f s only, at offsets %s' % (
            moving - first, offsets))

    def test_5_ctrl_pause_ends_it_with_255(self):
        self.start()
        self.check_rest()
        self.machine.sendkey('ctrl-pause')
        self.assertEqual(self.status(30), (255, ''))

    def test_6_another_program_holding_the_display_is_named(self):
        self.start()
        self.check_rest()
        self.shell('mv /tmp/pid /tmp/first; mv /tmp/status /tmp/first-status 2>/dev/null; true')
        self.start(on=None)
        status, errors = self.status(60)
        self.shell('kill -TERM $(cat /tmp/first); sleep 2')
        self.assertEqual(status, 1, errors)
        one_line(self, errors)
        self.assertIn('another program', errors)

    def test_7_no_key_reaches_a_reader_on_tty1(self):
        # A reader holds tty1 as its terminal; splash is started from the serial line, as
        # a service or a login elsewhere would start it.
        self.shell("rm -f /tmp/typed; (setsid sh -c 'exec cat </dev/tty1 >/tmp/typed') &")
        self.start(on=None)
        self.check_rest()
        self.machine.sendkey('ret')
        self.assertEqual(self.status(30), (0, ''))
        time.sleep(1)
        # The console's keyboard is back: what is typed now reaches the reader, and only that.
        self.machine.sendkey('x')
        self.machine.sendkey('ret')
        time.sleep(2)
        typed = self.shell('cat /tmp/typed; kill $(pidof cat)')[1]
        self.assertEqual(typed, 'x\n')


class Results(unittest.TextTestResult):
    """Also adds each case to VARNOCK_RESULTS as tools/test-summary reads it."""

    def note(self, status, test, why=''):
        path = os.environ.get('VARNOCK_RESULTS')
        if path:
            name = test.id().replace('__main__.', '')
            with open(path, 'a') as f:
                f.write('%s %s%s\n' % (status, name, ': ' + why if why else ''))

    def addSuccess(self, test):
        super().addSuccess(test)
        self.note('pass', test)

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self.note('fail', test)

    def addError(self, test, err):
        super().addError(test, err)
        self.note('fail', test)

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        self.note('skip', test, reason)


if __name__ == '__main__':
    if len(sys.argv) < 3 or not sys.argv[1].endswith('.deb'):
        sys.exit(__doc__)
    DEB, WORK = os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2])
    rest = sys.argv[3:]
    if rest[:1] == ['--pi']:
        PI_DEB, rest = os.path.realpath(rest[1]), rest[2:]
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, testRunner=unittest.TextTestRunner(
        resultclass=Results, verbosity=2))
