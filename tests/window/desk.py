"""A private X11 desktop for driving the real application: Xvfb with a window manager, a session bus
with an unlocked keyring, the reference server, and the application's instances. Input goes in only
through xdotool (XTest); what the windows show comes back only as pixels (screen grabs) and OCR."""

import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

# Twice the pixels of a plain display: Chinese labels are legible to OCR at 26 px, not at 13.
SCALE = 2
SCREEN = (4200, 1600)


_libc = ctypes.CDLL(None, use_errno=True)


def _end_with_parent():
    """Runs in each child before it starts: the kernel kills it when the suite's process ends, even
    when a test runner kills the suite without letting it clean up."""
    _libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Failure(Exception):
    """A check failed; the message says what was expected and where the evidence is kept."""


def wait_until(what, probe, timeout, interval=0.3):
    """probe()'s first truthy result, asked again until timeout seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not seen within {timeout:.0f} s")
        time.sleep(interval)


class Image:
    """RGB pixels grabbed from the screen, with their place on it."""

    def __init__(self, width, height, pixels, origin=(0, 0)):
        self.width, self.height, self.pixels, self.origin = width, height, pixels, origin

    @staticmethod
    def from_ppm(data):
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not header:
            raise Failure("the screen grab is not a PPM picture")
        width, height = int(header.group(1)), int(header.group(2))
        if header.group(3) != b"255":
            raise Failure("the screen grab is not 8 bits a channel")
        return Image(width, height, data[header.end():header.end() + width * height * 3])

    def crop(self, region):
        """region is (x, y, w, h) on the screen."""
        x, y = region[0] - self.origin[0], region[1] - self.origin[1]
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + region[2]), min(self.height, y + region[3])
        rows = [self.pixels[(row * self.width + x0) * 3:(row * self.width + x1) * 3] for row in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows), (self.origin[0] + x0, self.origin[1] + y0))

    def save(self, path):
        Path(path).write_bytes(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.pixels)
        return path

    def colours(self):
        """How many pixels of each colour, 4 bits a channel so that anti-aliasing does not scatter them."""
        counts = {}
        p = self.pixels
        for i in range(0, len(p) - 2, 3):
            key = (p[i] | 0x0F, p[i + 1] | 0x0F, p[i + 2] | 0x0F)
            counts[key] = counts.get(key, 0) + 1
        return counts

    def find_colour(self, matches, least=50):
        """The bounding box on the screen of the pixels whose colour matches, if at least least do."""
        p, w = self.pixels, self.width
        xs, ys = [], []
        for i in range(0, len(p) - 2, 3):
            if matches(p[i], p[i + 1], p[i + 2]):
                xs.append((i // 3) % w)
                ys.append((i // 3) // w)
        if len(xs) < least:
            return None
        return Box(self.origin[0] + min(xs), self.origin[1] + min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)

    def mean_luminance(self):
        p = self.pixels
        n = max(len(p) // 3, 1)
        return sum(p[i] * 299 + p[i + 1] * 587 + p[i + 2] * 114 for i in range(0, len(p) - 2, 3)) / (255000 * n)


def relative_luminance(rgb):
    def channel(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast_ratio(a, b):
    high, low = sorted((relative_luminance(a), relative_luminance(b)), reverse=True)
    return (high + 0.05) / (low + 0.05)


def text_contrast(image):
    """The contrast of the strongest colour that covers a few pixels against the commonest one (the
    background): a label drawn in the background's colour, or close to it, scores near 1."""
    counts = image.colours()
    background = max(counts, key=counts.get)
    floor = max(6, image.width * image.height // 200)
    inks = [colour for colour, count in counts.items() if count >= floor and colour != background]
    return max((contrast_ratio(background, ink) for ink in inks), default=1.0)


class Box:
    def __init__(self, left, top, width, height, text=""):
        self.left, self.top, self.width, self.height, self.text = left, top, width, height, text

    @property
    def centre(self):
        return (self.left + self.width // 2, self.top + self.height // 2)

    @property
    def region(self):
        return (self.left, self.top, self.width, self.height)

    def grown(self, margin):
        return Box(self.left - margin, self.top - margin, self.width + 2 * margin, self.height + 2 * margin, self.text)

    def __repr__(self):
        return f"{self.text!r} at {self.region}"


def union(boxes, text):
    left, top = min(b.left for b in boxes), min(b.top for b in boxes)
    right, bottom = max(b.left + b.width for b in boxes), max(b.top + b.height for b in boxes)
    return Box(left, top, right - left, bottom - top, text)


def squeeze(text):
    """Text as OCR noise leaves it comparable: no spaces, upper case, look-alike glyphs folded."""
    text = re.sub(r"\s+", "", text).upper()
    return text.translate(str.maketrans({"O": "0", "I": "1", "L": "1", "|": "1", "—": "-", "–": "-", "_": "-",
                                         "“": '"', "”": '"', "，": ",", "。": "."}))


def closest_end(needle, hay):
    """(end, edits): where in hay a substring ends that needle reaches with the fewest edits."""
    previous = [0] * (len(hay) + 1)
    for i, n in enumerate(needle, 1):
        current = [i] + [0] * len(hay)
        for j, h in enumerate(hay, 1):
            current[j] = min(previous[j - 1] + (n != h), previous[j] + 1, current[j - 1] + 1)
        previous = current
    end = min(range(len(hay) + 1), key=lambda j: previous[j])
    return end, previous[end]


class Reading:
    """What OCR read in one grab: its lines of words from the top down, each word with its box on the screen."""

    def __init__(self, image, lines):
        self.image, self.lines = image, lines

    @property
    def text(self):
        return "\n".join(" ".join(w.text for w in line) for line in self.lines)

    def find(self, token, whole_line=False):
        """The box of token as read, allowing an OCR slip for every five characters; None if absent."""
        want = squeeze(token)
        allowed = len(want) // 5
        for line in self.lines:
            spans, text = [], ""
            for word in line:
                piece = squeeze(word.text)
                spans.append((len(text), len(text) + len(piece), word))
                text += piece
            if not text:
                continue
            if whole_line:
                end, edits = len(text), _distance(want, text)
            else:
                end, edits = closest_end(want, text)
            if edits <= allowed:
                start = max(0, end - len(want))
                hit = [w for a, b, w in spans if b > start and a < end] or line
                return union(hit, token)
        return None


def _distance(a, b):
    previous = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        current = [i]
        for j, y in enumerate(b, 1):
            current.append(min(previous[j - 1] + (x != y), previous[j] + 1, current[j - 1] + 1))
        previous = current
    return previous[-1]


class Desk:
    """Owns every process it starts; close() ends them all."""

    def __init__(self, build, out):
        self.build = Path(build)
        self.out = Path(out)
        shutil.rmtree(self.out, ignore_errors=True)
        self.out.mkdir(parents=True)
        self.root = Path(tempfile.mkdtemp(prefix="tessarin-window-"))
        os.chmod(self.root, 0o755)
        self.processes = []
        self.env = {}
        self.evidence = 0
        self.last = None

    # --- processes -------------------------------------------------------------------------------

    def spawn(self, name, argv, env=None, stdin=subprocess.DEVNULL, **kwargs):
        log = self.out / f"{name}.log"
        with open(log, "ab") as sink:
            process = subprocess.Popen(argv, env=env or self.env, stdin=stdin, stdout=sink, stderr=subprocess.STDOUT,
                                       start_new_session=True, preexec_fn=_end_with_parent, **kwargs)
        process.log = log
        self.processes.append(process)
        return process

    def stop(self, process, timeout=20):
        for sig in (signal.SIGTERM, signal.SIGKILL):
            if process.poll() is not None:
                break
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                break
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                continue
        process.wait()
        if process in self.processes:
            self.processes.remove(process)

    def close(self):
        for process in reversed(list(self.processes)):
            self.stop(process)
        shutil.rmtree(self.root, ignore_errors=True)

    # --- the desktop -----------------------------------------------------------------------------

    def start(self):
        """Xvfb, openbox, a session bus with an unlocked keyring, and the reference server."""
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "QTWEBENGINE_", "DBUS_", "XDG_", "LC_", "LD_PRELOAD", "PAM_", "TESSARIN_"))}
        home, run = self.root / "home", self.root / "run"
        home.mkdir()
        run.mkdir(mode=0o700)
        env.update(HOME=str(home), XDG_RUNTIME_DIR=str(run), LANG="zh_CN.UTF-8", LANGUAGE="zh_CN",
                   XDG_SESSION_TYPE="x11")
        read_end, write_end = os.pipe()
        self.spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN,
                            "-nolisten", "tcp"], env=env, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as displayfd:
            display = displayfd.readline().strip()
        if not display:
            raise Failure("Xvfb did not start: " + (self.out / "xvfb.log").read_text(errors="replace"))
        env["DISPLAY"] = ":" + display
        self.env = env
        self.spawn("openbox", ["openbox", "--sm-disable"])
        # Answers only once a window manager that speaks EWMH has taken the screen.
        wait_until("the window manager", lambda: self.xdotool("get_num_desktops", check=False).strip(), 60)

        address = self.root / "bus-address"
        with open(address, "w") as sink:
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=sink, stderr=subprocess.DEVNULL,
                                   start_new_session=True, preexec_fn=_end_with_parent)
        self.processes.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = wait_until("the session bus", lambda: address.read_text().strip(), 30)
        keyring = self.spawn("keyring", ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                             stdin=subprocess.PIPE)
        # The password of the throw-away login keyring it creates.
        keyring.stdin.write(b"tessarin-window")
        keyring.stdin.close()
        subprocess.run(["gdbus", "wait", "--session", "--timeout", "60", "org.freedesktop.secrets"], env=self.env,
                       check=True, stdout=subprocess.DEVNULL, timeout=90)

        server = self.spawn("testserver", [str(self.build / "tools/testserver/tessarin-testserver"), "--port", "0",
                                           "--data", str(self.root / "server")])
        port = wait_until("the reference server's port", lambda: re.search(
            r"listening on 127\.0\.0\.1:(\d+)", server.log.read_text(errors="replace")), 60)
        self.server = f"http://127.0.0.1:{port.group(1)}"

    def user_id(self, username):
        """The user ID a person reads off their friend's profile; here from the server's own records."""
        users = json.loads((self.root / "server" / "server-state.json").read_text())["accounts"]["users"]
        return next(u["userId"] for u in users if u["username"] == username)

    # --- input -----------------------------------------------------------------------------------

    def run(self, argv, check=True, timeout=60):
        done = subprocess.run(argv, env=self.env, capture_output=True, timeout=timeout)
        if check and done.returncode != 0:
            raise Failure(f"{' '.join(argv[:3])} failed: {done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode(errors="replace")

    def xdotool(self, *args, check=True):
        return self.run(["xdotool", *map(str, args)], check=check)

    def click(self, point, button=1):
        self.xdotool("mousemove", "--sync", point[0], point[1], "click", button)

    def hover(self, point):
        self.xdotool("mousemove", "--sync", point[0], point[1])

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", "--delay", 80, *keys)

    def type(self, text):
        self.xdotool("type", "--clearmodifiers", "--delay", 50, text)

    def activate(self, window):
        self.xdotool("windowactivate", "--sync", window, check=False)

    def active_window(self):
        out = self.xdotool("getactivewindow", check=False).strip()
        return int(out) if out.isdigit() else None

    def windows(self, pid):
        """{window: title} of the process's mapped windows."""
        found = {}
        for window in self.xdotool("search", "--onlyvisible", "--pid", pid, check=False).split():
            found[int(window)] = self.xdotool("getwindowname", window, check=False).strip()
        return found

    def geometry(self, window):
        values = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", window).split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    # --- output ----------------------------------------------------------------------------------

    def grab(self, region=None):
        data = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "ppm:-"], env=self.env, capture_output=True,
                              timeout=60, check=True).stdout
        image = Image.from_ppm(data)
        return image.crop(region) if region else image

    def read(self, region, lang="eng"):
        """OCR of a region of the screen as it is now."""
        image = self.grab(region)
        path = self.root / "ocr.ppm"
        image.save(path)
        tsv = subprocess.run(["tesseract", str(path), "stdout", "-l", lang, "--psm", "11", "tsv"], capture_output=True,
                             timeout=120, env=dict(self.env, OMP_THREAD_LIMIT="1")).stdout.decode(errors="replace")
        lines = {}
        for row in tsv.splitlines()[1:]:
            cells = row.split("\t")
            if len(cells) == 12 and cells[11].strip():
                left, top, width, height = map(int, cells[6:10])
                lines.setdefault(tuple(cells[1:5]), []).append(
                    Box(left + image.origin[0], top + image.origin[1], width, height, cells[11].strip()))
        self.last = Reading(image, sorted(lines.values(), key=lambda line: min(word.top for word in line)))
        return self.last

    def wait_text(self, what, region, token, lang="eng", timeout=60, whole_line=False):
        """The box of token once it shows in region (a tuple or a function giving one)."""
        began, reads = time.monotonic(), 0

        def probe():
            nonlocal reads
            reads += 1
            return self.read(region() if callable(region) else region, lang).find(token, whole_line)
        try:
            box = wait_until(f"{what} ({token!r})", probe, timeout, interval=0.2)
        finally:
            self.step(f"{what} ({token!r}): {time.monotonic() - began:.1f} s, {reads} reads")
        return box

    def step(self, line):
        with open(self.out / "steps.log", "a") as log:
            log.write(f"{time.strftime('%H:%M:%S')} {line}\n")

    def keep(self, label, reading=None):
        """Keeps the screen, and the region OCR read last with its text, as evidence; returns the paths."""
        self.evidence += 1
        stem = self.out / f"{self.evidence:02d}-{re.sub(r'[^A-Za-z0-9_-]+', '-', label)}"
        paths = [self._png(self.grab(), stem.with_name(stem.name + "-screen"))]
        reading = reading or self.last
        if reading:
            paths.append(self._png(reading.image, stem.with_name(stem.name + "-read")))
            text = stem.with_name(stem.name + "-read.txt")
            text.write_text(f"region {reading.image.origin} {reading.image.width}x{reading.image.height}\n"
                            + reading.text + "\n")
            paths.append(text)
        return paths

    def _png(self, image, stem):
        ppm, png = stem.with_suffix(".ppm"), stem.with_suffix(".png")
        image.save(ppm)
        if subprocess.run(["convert", str(ppm), str(png)], capture_output=True).returncode == 0:
            ppm.unlink()
            return png
        return ppm


class Instance:
    """One running copy of the application, with a data folder, keychain entry and settings of its own."""

    def __init__(self, desk, name, place, extra_env):
        self.desk, self.name, self.place = desk, name, place
        self.extra_env = dict(extra_env)
        self.process = None
        self.window = None
        self.starts = 0

    def start(self, **env_changes):
        env = dict(self.desk.env, TESSARIN_INSTANCE=self.name, TESSARIN_SERVER=self.desk.server,
                   QT_QPA_PLATFORM="xcb", QT_SCALE_FACTOR=str(SCALE), **self.extra_env)
        for key, value in env_changes.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        self.starts += 1
        self.process = self.desk.spawn(f"{self.name}-{self.starts}", [str(self.desk.build / "Tessarin/tessarin")],
                                       env=env)
        self.window = wait_until(f"the main window of {self.name}", self.main_window, 120, interval=0.5)
        # Side by side, as a person arranges two windows to watch both.
        self.desk.xdotool("windowmove", "--sync", self.window, self.place, 0, check=False)
        self.desk.activate(self.window)
        return self

    def main_window(self):
        self.check_alive()
        return next((w for w, title in self.desk.windows(self.process.pid).items() if title == "Tessarin"), None)

    def other_windows(self):
        return {w: t for w, t in self.desk.windows(self.process.pid).items() if w != self.window} if self.alive() else {}

    def wait_window(self, title, timeout=60):
        def probe():
            self.check_alive()
            return next((w for w, t in self.other_windows().items() if t == title), None)
        return wait_until(f"the window {title!r} of {self.name}", probe, timeout)

    def wait_window_region(self, title, timeout=60):
        """The window and its region once both can be read. Qt may replace a window's native window
        right after mapping it (seen once with the preview's web view under the sanitizers), so a
        window that is gone before its geometry is read is looked up again."""
        def probe():
            self.check_alive()
            window = next((w for w, t in self.other_windows().items() if t == title), None)
            if window is None:
                return None
            try:
                return window, self.desk.geometry(window)
            except Failure:
                return None
        return wait_until(f"the window {title!r} of {self.name}", probe, timeout)

    def wait_closed(self, window, timeout=30):
        wait_until(f"window {window} of {self.name} to close", lambda: window not in self.other_windows(), timeout)

    def region(self, window=None):
        try:
            return self.desk.geometry(window or self.window)
        except Failure:
            self.check_alive()
            raise

    def check_alive(self):
        if not self.alive():
            raise Failure(f"{self.name} ended with exit code {self.process.returncode} (log: {self.process.log})")

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        if self.process:
            self.desk.stop(self.process)
