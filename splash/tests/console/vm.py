"""A PC (or an ARM board) with a monitor and no desktop, in qemu, for splash's console tests.

build_root() lays out the machine's root from Debian's packages alone, of the package's
architecture (amd64, or arm64 as on a Pi): the kernel (linux-image-ARCH's, unpacked, not
installed), busybox-static, the display and input
modules, and the splash package with exactly the packages its Depends bring in, each
first alternative taken; then packs it into an initramfs (cpio, newc). The machine boots
under TCG; its first process (init, beside this file) runs the shell lines the host sends
on the serial line. Machine() drives one boot: shell lines, the monitor's screendump and
sendkey through QMP.
"""
import hashlib
import json
import os
import select
import shutil
import socket
import subprocess
import tempfile
import time

from PIL import Image

HERE = os.path.dirname(os.path.realpath(__file__))
MODULES = {
    'bochs-display': ['bochs'],
    'virtio-gpu-pci': ['virtio_pci', 'virtio-gpu'],
}
# The PC's keyboard is on its PS/2 port (built in); the ARM board's is a virtio device.
KEYBOARD_MODULES = {'amd64': ['evdev'], 'arm64': ['virtio_pci', 'virtio_input', 'evdev']}
QEMU = {
    'amd64': ['qemu-system-x86_64', '-accel', 'tcg'],
    'arm64': ['qemu-system-aarch64', '-M', 'virt', '-cpu', 'cortex-a72', '-accel', 'tcg',
              '-device', 'virtio-keyboard-pci'],
}
SERIAL = {'amd64': 'ttyS0', 'arm64': 'ttyAMA0'}
COMPILER = {'amd64': 'gcc', 'arm64': 'aarch64-linux-gnu-gcc'}
BOOT_SECONDS = 240  # a loaded 2-core machine may take minutes over a TCG boot


class CannotRun(Exception):
    """What this machine lacks to run the virtual machine (a reason to skip)."""


def run(command, **kwargs):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, **kwargs).stdout


def first_alternatives(depends):
    """The package names of a Depends field, the first of each set of alternatives."""
    names = []
    for part in depends.split(','):
        part = part.strip()
        if part:
            names.append(part.split('|')[0].split('(')[0].split(':')[0].strip())
    return names


def closure(names):
    """Every package that the names depend on (Depends and Pre-Depends), themselves included.

    A virtual package is taken as its first provider, as apt-cache lists them. A name
    NAME:ARCH that apt does not know is taken as NAME (a package of all architectures)."""
    seen, found, todo = set(), set(), list(names)
    while todo:
        batch = sorted(set(n for n in todo if n not in seen))
        todo = []
        if not batch:
            break
        seen.update(batch)
        text = run(['apt-cache', 'depends', '--no-recommends', '--no-suggests', '--no-conflicts',
                    '--no-breaks', '--no-replaces', '--no-enhances'] + batch)
        alternative = False  # the line before was "|Depends:": this one is not needed
        provider_wanted = False
        for line in text.splitlines():
            stripped = line.strip()
            if not line.startswith(' '):
                if not stripped.startswith('<'):  # <NAME>: no package of that name
                    found.add(stripped)
                alternative = provider_wanted = False
                continue
            if provider_wanted and line.startswith('    '):
                todo.append(stripped)
                provider_wanted = False
                continue
            provider_wanted = False
            kind, _, name = stripped.partition(': ')
            if kind not in ('Depends', '|Depends', 'PreDepends', '|PreDepends'):
                continue
            taken = not alternative
            alternative = kind.startswith('|')
            if not taken:
                continue
            if name.startswith('<'):
                provider_wanted = True
            else:
                todo.append(name)
        todo += [n.split(':')[0] for n in batch if n not in found and ':' in n]
    return sorted(found)


def download(names, folder):
    """apt-get download of each package not in the folder yet; the .deb files, by name."""
    os.makedirs(folder, exist_ok=True)
    have = {f.split('_')[0]: f for f in os.listdir(folder) if f.endswith('.deb')}
    missing = [n for n in names if n.split(':')[0] not in have]
    if missing:
        try:
            subprocess.run(['apt-get', 'download', '-q'] + missing, cwd=folder, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        except subprocess.CalledProcessError as e:
            raise CannotRun('apt-get download failed: ' + e.stderr.strip().splitlines()[-1])
        have = {f.split('_')[0]: f for f in os.listdir(folder) if f.endswith('.deb')}
    return {n: os.path.join(folder, have[n.split(':')[0]]) for n in names}


def load_order(modules, base, version):
    """Module files to insmod in order, each after the modules it depends on."""
    deps = {}
    with open(os.path.join(base, 'lib', 'modules', version, 'modules.dep')) as f:
        for line in f:
            path, _, rest = line.partition(':')
            deps[path] = rest.split()
    by_name = {os.path.basename(p).split('.ko')[0]: p for p in deps}
    with open(os.path.join(base, 'lib', 'modules', version, 'modules.builtin')) as f:
        builtin = {os.path.basename(line.strip()).split('.ko')[0] for line in f}
    order = []

    def visit(path):
        if path in order:
            return
        for dep in deps[path]:
            visit(dep)
        order.append(path)
    for name in modules:
        if name not in builtin:
            visit(by_name[name])
    return order


def architecture(deb):
    return run(['dpkg-deb', '-f', deb, 'Architecture']).strip()


def build_root(deb, work):
    """The kernel and the initramfs for a machine running splash from the package `deb`,
    in `work` (its downloads in work/debs)."""
    arch = architecture(deb)
    if arch not in QEMU:
        raise CannotRun('no machine for a package of ' + arch)
    for tool in (QEMU[arch][0], 'apt-get', 'apt-cache', 'dpkg-deb', 'cpio', COMPILER[arch]):
        if not shutil.which(tool):
            raise CannotRun(tool + ' is missing (tools/install-deps and tools/cross-test install it)')
    native = run(['dpkg', '--print-architecture']).strip()
    suffix = '' if arch == native else ':' + arch
    if suffix and arch not in run(['dpkg', '--print-foreign-architectures']).split():
        raise CannotRun('dpkg knows no %s packages (tools/cross-test %s adds them)' % (arch, arch))
    debs = os.path.join(work, 'debs')
    depends = first_alternatives(run(['dpkg-deb', '-f', deb, 'Depends']))
    packages = closure([n + suffix for n in depends])
    kernel_meta = download(['linux-image-' + arch + suffix], debs)['linux-image-' + arch + suffix]
    kernel_package = first_alternatives(run(['dpkg-deb', '-f', kernel_meta, 'Depends']))[0] + suffix
    files = download(packages + [kernel_package, 'busybox-static' + suffix], debs)
    # This machine's busybox, for depmod here.
    host_busybox = download(['busybox-static'], os.path.join(work, 'debs-' + native))['busybox-static']
    key = hashlib.sha256()
    for path in [deb, os.path.join(HERE, 'init'), os.path.join(HERE, 'kbmode.c'), __file__] + sorted(files.values()):
        with open(path, 'rb') as f:
            key.update(hashlib.sha256(f.read()).digest())
    key = key.hexdigest()
    initrd, vmlinuz = os.path.join(work, 'initrd.cpio'), os.path.join(work, 'vmlinuz')
    stamp = os.path.join(work, 'root.key')
    if os.path.exists(stamp) and open(stamp).read() == key:
        return vmlinuz, initrd, arch
    kernel = os.path.join(work, 'kernel')
    root = os.path.join(work, 'root')
    for folder in (kernel, root):
        shutil.rmtree(folder, ignore_errors=True)
    run(['dpkg-deb', '-x', files[kernel_package], kernel])
    version = os.listdir(os.path.join(kernel, 'lib', 'modules'))[0]
    shutil.copy(os.path.join(kernel, 'boot', 'vmlinuz-' + version), vmlinuz)
    for name in packages + [deb]:
        run(['dpkg-deb', '-x', files.get(name, name), root])
    os.makedirs(os.path.join(root, 'bin'), exist_ok=True)
    busybox_root = os.path.join(work, 'busybox')
    shutil.rmtree(busybox_root, ignore_errors=True)
    run(['dpkg-deb', '-x', files['busybox-static' + suffix], busybox_root])
    shutil.copy(os.path.join(busybox_root, 'bin', 'busybox'), os.path.join(root, 'bin', 'busybox'))
    shutil.rmtree(busybox_root)
    run(['dpkg-deb', '-x', host_busybox, busybox_root])
    run([os.path.join(busybox_root, 'bin', 'busybox'), 'depmod', '-b', kernel, version])
    # The modules of each display and the keyboard's events, copied into /modules with the
    # order to load them in (NAME.load, one file a line).
    modules = os.path.join(root, 'modules')
    os.makedirs(modules)
    for name, wanted in list(MODULES.items()) + [('keyboard', KEYBOARD_MODULES[arch])]:
        order = load_order(wanted, kernel, version)
        for path in order:
            shutil.copy(os.path.join(kernel, 'lib', 'modules', version, path), modules)
        with open(os.path.join(modules, name + '.load'), 'w') as f:
            f.write(''.join(os.path.basename(p) + '\n' for p in order))
    run([COMPILER[arch], '-static', '-O2', '-o', os.path.join(root, 'bin', 'kbmode'), os.path.join(HERE, 'kbmode.c')])
    shutil.copy(os.path.join(HERE, 'init'), os.path.join(root, 'init'))
    os.chmod(os.path.join(root, 'init'), 0o755)
    for folder in ('proc', 'sys', 'dev', 'tmp', 'run', 'root', 'etc'):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    with open(os.path.join(root, 'etc', 'passwd'), 'w') as f:
        f.write('root:x:0:0:root:/root:/bin/sh\nbbs:x:1000:1000::/tmp:/bin/sh\n')
    with open(os.path.join(root, 'etc', 'group'), 'w') as f:  # bbs may show, not read keys
        f.write('root:x:0:\nvideo:x:44:bbs\ninput:x:101:\ntty:x:5:\nbbs:x:1000:\n')
    if arch == native:
        subprocess.run(['/sbin/ldconfig', '-r', root], check=True, stderr=subprocess.DEVNULL)
    names = run(['find', '.', '-mindepth', '1'], cwd=root)
    with open(initrd + '.new', 'wb') as out:
        subprocess.run(['cpio', '-o', '-H', 'newc', '--quiet', '-R', '0:0'], cwd=root, input=names.encode(),
                       stdout=out, check=True)
    os.replace(initrd + '.new', initrd)
    # Only the packed root is kept, and the package's splash for the picture on Xvfb.
    shutil.copy(os.path.join(root, 'usr', 'bin', 'splash'), os.path.join(work, 'splash'))
    for folder in (kernel, root, busybox_root):
        shutil.rmtree(folder)
    with open(stamp, 'w') as f:
        f.write(key)
    return vmlinuz, initrd, arch


class Machine:
    """One boot of the machine that build_root() made, with a display device at a size."""

    def __init__(self, built, device, width, height, log):
        vmlinuz, initrd, arch = built
        self.folder = tempfile.mkdtemp(prefix='splash-console-')
        self.qmp_path = os.path.join(self.folder, 'qmp')
        self.device = device
        self.log = open(log, 'w')
        properties = 'xres=%d,yres=%d' % (width, height)
        self.process = subprocess.Popen(
            QEMU[arch] + ['-nodefaults', '-m', '1536', '-smp', '1', '-kernel', vmlinuz, '-initrd', initrd,
                          '-append', 'console=%s loglevel=3 rdinit=/init' % SERIAL[arch],
                          '-device', '%s,%s' % (device, properties), '-display', 'none',
                          '-serial', 'stdio', '-qmp', 'unix:%s,server=on,wait=off' % self.qmp_path,
                          '-no-reboot'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log, bufsize=0)
        self.buffer = b''
        self.qmp = None
        try:
            self.wait_for(b'@@ up\n', BOOT_SECONDS)
        except BaseException:
            ended = self.process.poll() is not None and not self.buffer
            self.close()
            if ended:  # qemu itself could not run here (no memory, no emulator for the board)
                with open(log) as f:
                    lines = f.read().strip().splitlines() or ['no word why']
                raise CannotRun('qemu ended before the machine started: ' + lines[-1])
            raise

    def wait_for(self, marker, seconds):
        """The serial line's output up to the marker."""
        deadline = time.monotonic() + seconds
        while marker not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or self.process.poll() is not None:
                raise AssertionError('the machine did not answer %r; it wrote: %r' % (marker, self.buffer[-2000:]))
            ready, _, _ = select.select([self.process.stdout], [], [], min(left, 1))
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 65536)
                self.log.write(chunk.decode(errors='replace'))
                self.buffer += chunk
        before, _, self.buffer = self.buffer.partition(marker)
        return before.decode(errors='replace')

    def shell(self, line, seconds=60):
        """Runs a shell line in the machine; (status, output)."""
        self.process.stdin.write(line.encode() + b'\n')
        output = self.wait_for(b'@@ ', seconds)
        status = self.wait_for(b'\n', 10)
        return int(status), output

    def load(self, name):
        """Loads the modules of a .load file: 'display' is the device's own, 'keyboard' evdev."""
        name = self.device if name == 'display' else name
        # A module that another list loaded already is there (EEXIST).
        status, output = self.shell('for m in $(cat /modules/%s.load); do insmod /modules/$m 2>/tmp/insmod || '
                                    'grep -q "File exists" /tmp/insmod || { cat /tmp/insmod; exit 1; }; done' % name)
        assert status == 0, output

    def command(self, execute, **arguments):
        if self.qmp is None:
            self.qmp = socket.socket(socket.AF_UNIX)
            self.qmp.connect(self.qmp_path)
            self.qmp_file = self.qmp.makefile('rwb')
            self.qmp_file.readline()  # the greeting
            self.command('qmp_capabilities')
        self.qmp_file.write(json.dumps({'execute': execute, 'arguments': arguments}).encode() + b'\n')
        self.qmp_file.flush()
        while True:
            answer = json.loads(self.qmp_file.readline())
            if 'return' in answer:
                return answer['return']
            if 'error' in answer:
                raise AssertionError('%s: %s' % (execute, answer['error']))

    def monitor(self, line):
        return self.command('human-monitor-command', **{'command-line': line})

    def screendump(self):
        path = os.path.join(self.folder, 'screen.ppm')
        self.monitor('screendump ' + path)
        with Image.open(path) as picture:
            return picture.convert('RGB')

    def sendkey(self, keys):
        self.monitor('sendkey ' + keys)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        if self.qmp is not None:
            self.qmp.close()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)
