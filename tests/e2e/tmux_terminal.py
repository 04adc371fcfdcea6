"""Runs miaid in a private tmux server and reads back what the terminal shows.

Each TmuxTerminal starts its own tmux server (its socket in a private temporary directory, no
configuration file) with one pane of the asked size. The pane runs a small shell wrapper that
records `stty -g` before and after the program and its exit status, and, once the test allows
it, prints a marker after the program so that the rendition left behind can be checked. Asked
to record, it starts the program only once tmux pipes the pane's output to a file: the bytes
the program wrote to the terminal, as the terminal received them.

The screen is read with `capture-pane -p -e -N`, whose SGR sequences are parsed into a grid of
cells (character, foreground, background, blink, other attributes), together with the cursor,
its visibility and whether the alternate screen is on. tmux does not report erased cells to
the right of the last written cell of a row, so those cells are known to be blank but their
background is not observable; the comparison accepts them for any expected blank.

Colours are the terminal's colour indices: 0-7 for SGR 30-37 / 40-47, 8-15 for 90-97 /
100-107, ("palette", n) for 38;5;n / 48;5;n, ("rgb", r, g, b) for 38;2;r;g;b / 48;2;r;g;b, None
for the default colour. The rendition numbers the program sends are read from
tests/terminal_vocabulary.txt; tmux may write a few more of its own.

The program runs with TERM=xterm by default, where it sends the terminal's sixteen colours, and
without COLORTERM; in_colours() turns a screen expected in those into the same screen in other
colours.
"""

import dataclasses
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unicodedata

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import terminal_vocabulary as vocabulary  # noqa: E402

BLACK = 0
RED = 1
BROWN = 3  # SGR 33: the PC's brown
LIGHT_GREY = 7  # SGR 37
DEFAULT = None
# The PC colour that each of the sixteen colour indices shows.
PC_COLOUR_OF_INDEX = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15]

MARKER = "#END#"
WAIT_SECONDS = 5.0
POLL_SECONDS = 0.02


@dataclasses.dataclass(frozen=True)
class Cell:
    char: str = " "
    fg: object = DEFAULT
    bg: object = DEFAULT
    blink: bool = False
    other: frozenset = frozenset()  # bold, underline, reverse and the like
    observed: bool = True  # False for erased cells that tmux does not report


@dataclasses.dataclass
class Screen:
    rows: list  # rows of Cells, indexed [row - 1][column - 1]
    cursor: tuple  # (row, column), counted from 1
    cursor_visible: bool
    alternate_on: bool
    width: int
    height: int

    def cell(self, row, column):
        return self.rows[row - 1][column - 1]

    def text(self, row):
        return "".join(cell.char for cell in self.rows[row - 1]).rstrip()

    def render(self):
        lines = [f"{row:2}|{self.text(row)}" for row in range(1, self.height + 1)]
        state = (
            f"cursor row {self.cursor[0]} column {self.cursor[1]}, "
            f"{'shown' if self.cursor_visible else 'hidden'}, "
            f"alternate screen {'on' if self.alternate_on else 'off'}"
        )
        return "\n".join(lines + [state])


# SGR parameters that tmux writes beyond the program's own: those that set one of the
# attributes kept in Cell.other, and those that clear them.
_OTHER_ON = {1: "bold", 2: "dim", 3: "italic", 4: "underline", 7: "reverse", 8: "hidden",
             9: "strike"}
_OTHER_OFF = {22: ("bold", "dim"), 23: ("italic",), 24: ("underline",), 27: ("reverse",),
              28: ("hidden",), 29: ("strike",)}


@dataclasses.dataclass
class _Rendition:
    fg: object = DEFAULT
    bg: object = DEFAULT
    blink: bool = False
    other: frozenset = frozenset()


def _extended_colour(params, i):
    """Reads 38;5;n or 38;2;r;g;b (48 for the background) from params[i] on; returns the colour
    and the index after it."""
    if i + 1 < len(params) and params[i + 1] == 5 and i + 2 < len(params):
        return ("palette", params[i + 2]), i + 3
    if i + 1 < len(params) and params[i + 1] == 2 and i + 4 < len(params):
        return ("rgb",) + tuple(params[i + 2:i + 5]), i + 5
    return DEFAULT, len(params)


def _apply_sgr(rendition, parameter_text):
    params = [int(p.split(":")[0] or 0) for p in (parameter_text or "0").split(";")]
    i = 0
    while i < len(params):
        p = params[i]
        name, value = vocabulary.SGR.get(p, (None, None))
        if name == "reset":
            rendition = _Rendition()
        elif name == "blink":
            rendition.blink = bool(value)
        elif name == "foreground":
            rendition.fg = value
        elif name == "background":
            rendition.bg = value
        elif p == 6:  # rapid blink
            rendition.blink = True
        elif p in _OTHER_ON:
            rendition.other = rendition.other | {_OTHER_ON[p]}
        elif p in _OTHER_OFF:
            rendition.other = rendition.other - set(_OTHER_OFF[p])
        elif p == 39:
            rendition.fg = DEFAULT
        elif 100 <= p <= 107:
            rendition.bg = p - 100 + 8
        elif p == 49:
            rendition.bg = DEFAULT
        elif p in (38, 48):
            colour, i = _extended_colour(params, i)
            if p == 38:
                rendition.fg = colour
            else:
                rendition.bg = colour
            continue
        i += 1
    return rendition


def parse_capture(text, width, height):
    """Turns `capture-pane -p -e -N` output into rows of Cells. The rendition carries over from
    one line to the next, as tmux writes it."""
    unobserved = Cell(observed=False)
    rows = []
    rendition = _Rendition()
    for line in text.split("\n")[:height]:
        cells = []
        i = 0
        while i < len(line):
            ch = line[i]
            if ch == "\x1b" and i + 1 < len(line) and line[i + 1] == "[":
                j = i + 2
                while j < len(line) and not ("\x40" <= line[j] <= "\x7e"):
                    j += 1
                if j < len(line) and line[j] == "m":
                    rendition = _apply_sgr(dataclasses.replace(rendition), line[i + 2:j])
                i = j + 1
                continue
            if ch == "\x1b":
                i += 2
                continue
            if unicodedata.combining(ch) and cells:
                last = cells[-1]
                cells[-1] = dataclasses.replace(last, char=last.char + ch)
                i += 1
                continue
            cell = Cell(ch, rendition.fg, rendition.bg, rendition.blink, rendition.other)
            cells.append(cell)
            if unicodedata.east_asian_width(ch) in ("W", "F"):
                cells.append(dataclasses.replace(cell, char=""))
            i += 1
        cells = cells[:width]
        rows.append(cells + [unobserved] * (width - len(cells)))
    while len(rows) < height:
        rows.append([unobserved] * width)
    return rows


class Expected:
    """A screen built from positions and texts: every cell blank on `bg` until placed."""

    def __init__(self, width=80, height=25, bg=BLACK):
        self.width = width
        self.height = height
        self.rows = [[Cell(" ", DEFAULT, bg) for _ in range(width)] for _ in range(height)]
        self.cursor = None  # (row, column) or None for "not checked"
        self.cursor_visible = None
        self.alternate_on = None

    def put(self, row, column, text, fg=BROWN, bg=BLACK, blink=False):
        for offset, ch in enumerate(text):
            self.rows[row - 1][column - 1 + offset] = Cell(ch, fg, bg, blink)
        return self

    def expect_cursor(self, row, column, visible):
        self.cursor = (row, column)
        self.cursor_visible = visible
        return self


def in_colours(expected, colour_of_pc):
    """The expected screen with each colour given in sixteen colours shown as colour_of_pc(c)
    shows PC colour c; the default colour stays."""
    def shown(colour):
        return colour if colour is DEFAULT else colour_of_pc(PC_COLOUR_OF_INDEX[colour])

    translated = Expected(expected.width, expected.height)
    translated.rows = [[dataclasses.replace(cell, fg=shown(cell.fg), bg=shown(cell.bg))
                        for cell in row] for row in expected.rows]
    translated.cursor = expected.cursor
    translated.cursor_visible = expected.cursor_visible
    translated.alternate_on = expected.alternate_on
    return translated


def _cell_differs(expected, actual):
    if expected.char == " " and actual.char == " ":
        # A blank shows only its background; tmux does not report erased trailing cells.
        return actual.observed and expected.bg != actual.bg
    return (expected.char, expected.fg, expected.bg, expected.blink, expected.other) != (
        actual.char, actual.fg, actual.bg, actual.blink, actual.other)


def _describe(cell):
    if not cell.observed:
        return "erased"
    colours = f"fg={cell.fg} bg={cell.bg}"
    extras = (["blink"] if cell.blink else []) + sorted(cell.other)
    return f"{cell.char!r} {colours}" + (" " + ",".join(extras) if extras else "")


def differences(expected, screen):
    """Every way in which the screen differs from the expected one, as readable lines."""
    found = []
    if (screen.width, screen.height) != (expected.width, expected.height):
        found.append(f"size {screen.width}x{screen.height}, expected "
                     f"{expected.width}x{expected.height}")
        return found
    for r in range(expected.height):
        for c in range(expected.width):
            want, got = expected.rows[r][c], screen.rows[r][c]
            if _cell_differs(want, got):
                found.append(f"row {r + 1} column {c + 1}: {_describe(got)}, "
                             f"expected {_describe(want)}")
    if expected.cursor is not None and screen.cursor != expected.cursor:
        found.append(f"cursor at row {screen.cursor[0]} column {screen.cursor[1]}, expected "
                     f"row {expected.cursor[0]} column {expected.cursor[1]}")
    if expected.cursor_visible is not None and screen.cursor_visible != expected.cursor_visible:
        found.append(f"cursor {'shown' if screen.cursor_visible else 'hidden'}, expected "
                     f"{'shown' if expected.cursor_visible else 'hidden'}")
    if expected.alternate_on is not None and screen.alternate_on != expected.alternate_on:
        found.append(f"alternate screen {'on' if screen.alternate_on else 'off'}, expected "
                     f"{'on' if expected.alternate_on else 'off'}")
    return found


def report(expected, screen, problems, limit=40):
    wanted = "\n".join(
        f"{r + 1:2}|{''.join(cell.char for cell in expected.rows[r]).rstrip()}"
        for r in range(expected.height))
    shown = problems[:limit] + ([f"... and {len(problems) - limit} more"]
                                if len(problems) > limit else [])
    return ("screen differs:\n  " + "\n  ".join(shown) + "\n--- expected text:\n" + wanted +
            "\n--- actual:\n" + screen.render())


def binary():
    path = os.environ.get("MIAID_BINARY")
    if not path:
        raise RuntimeError("MIAID_BINARY must name the miaid program under test")
    return os.path.abspath(path)


class TmuxTerminal:
    """One tmux server with one pane that runs miaid through the recording wrapper."""

    def __init__(self, width=80, height=25, term="xterm", env=None, before="",
                 command="{program}", script=None, record=False):
        """term None runs the program with TERM unset. `command` is the shell command that
        runs the program, `{program}` standing for it with its environment (a redirection or
        a pipeline can be added around it). `script`, when given, replaces the whole wrapper:
        a plain sh script, without job control or traps, as a caller would write it;
        `{program}` and `{dir}` (the private directory) stand in it, and it writes the status
        file itself if wait_for_exit is to be used. `record` keeps every byte the pane is
        sent, for recorded()."""
        if shutil.which("tmux") is None:
            raise RuntimeError("tmux is not installed; install it with: apt-get install tmux")
        self.directory = tempfile.mkdtemp(prefix="miaid-e2e-")
        self.socket = os.path.join(self.directory, "tmux.socket")
        self.client_socket = os.path.join(self.directory, "client.socket")
        self.recording = os.path.join(self.directory, "recording")
        # A variable given as None is unset, as are these unless given.
        variables = {"NO_COLOR": None, "COLORTERM": None, "COLUMNS": None, "LINES": None,
                     "ESCDELAY": None, "SSH_CONNECTION": None, "SSH_TTY": None, "TERM": term,
                     **(env or {})}
        unset = " ".join(f"-u {name}" for name, value in variables.items() if value is None)
        assignments = " ".join(f"{k}={shlex.quote(v)}" for k, v in variables.items()
                               if v is not None)
        d = shlex.quote(self.directory)
        program = f"env {unset} {assignments} {shlex.quote(binary())}"
        self.program = program  # the program with its environment, as a shell command
        wrapper = os.path.join(self.directory, "wrapper.sh")
        with open(wrapper, "w") as f:
            if script is not None:
                f.write(script.format(program=program, dir=d))
            else:
                # Job control runs the program in a foreground process group of its own, as
                # an interactive shell does; the traps keep the wrapper alive should a signal
                # reach it anyway (a trap, unlike an ignored signal, is not inherited by the
                # program).
                f.write(f"""set -m
trap : INT QUIT
printf '%s' {shlex.quote(before)}
stty -g >{d}/stty_before
{f"while [ ! -e {d}/start ]; do sleep 0.02; done" if record else ""}
{command.format(program=program)}
status=$?
stty -g >{d}/stty_after
echo $status >{d}/status.tmp && mv {d}/status.tmp {d}/status
while [ ! -e {d}/go ]; do sleep 0.02; done
printf '%s' {shlex.quote(MARKER)}
exec sleep 600
""")
        try:
            self._tmux("-f", "/dev/null", "new-session", "-d", "-x", str(width), "-y",
                       str(height), "-s", "e2e", f"sh {shlex.quote(wrapper)}")
            if record:
                self._tmux("pipe-pane", "-t", "e2e", f"cat >{shlex.quote(self.recording)}")
                open(os.path.join(self.directory, "start"), "w").close()
        except Exception:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        subprocess.run(["tmux", "-S", self.client_socket, "kill-server"], capture_output=True)
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        self._end_what_is_left()
        shutil.rmtree(self.directory, ignore_errors=True)

    def _end_what_is_left(self, grace=5.0):
        """The hang-up ends what ran in the pane; what still runs after the grace is killed, so
        that nothing spins on beside later tests. A sanitizer's leak check at exit is one such:
        it stops the process to scan it, and the SIGCONT that the kernel sends with the hang-up
        of a process group left without its shell resumes it, so its scanner waits forever."""
        deadline = time.monotonic() + grace
        while (left := self._started_in_the_pane()) and time.monotonic() < deadline:
            time.sleep(0.05)
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
                print(f"tmux_terminal: pid {pid} still ran {grace} s after its terminal closed;"
                      " killed", file=sys.stderr)
            except ProcessLookupError:
                pass

    def _started_in_the_pane(self):
        """The processes that still run and descend from the pane, whatever their session or
        parent now: tmux gives each the server's socket in TMUX."""
        marker = f"TMUX={self.socket},".encode()
        found = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                with open(f"/proc/{name}/environ", "rb") as f:
                    if any(v.startswith(marker) for v in f.read().split(b"\0")):
                        found.append(int(name))
            except OSError:
                pass  # gone, or not ours to read
        return found

    @staticmethod
    def _tmux_environment():
        env = dict(os.environ, TERM=os.environ.get("TERM") or "xterm-256color")
        env.pop("TMUX", None)
        return env

    def _tmux(self, *args):
        done = subprocess.run(["tmux", "-S", self.socket, *args], capture_output=True,
                              text=True, env=self._tmux_environment())
        if done.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    # Keys go to the pane as exact bytes.
    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        if data:
            self._tmux("send-keys", "-t", "e2e", "-H", *(f"{b:02x}" for b in data))

    def paste(self, data, bracketed=True):
        """Pastes `data` as a terminal does: through a tmux buffer, LF sent as CR, between the
        bracketed paste markers when `bracketed` and the program has asked for them. tmux
        writes it as fast as the program reads."""
        path = self.path("paste-buffer")
        with open(path, "wb") as f:
            f.write(data)
        self._tmux("load-buffer", "-b", "paste", path)
        self._tmux("paste-buffer", "-d", "-b", "paste", "-t", "e2e", *(["-p"] if bracketed else []))

    def send_keys(self, *names):
        """Presses keys by their tmux names (KPEnter, KP5): tmux sends what the pane's modes
        make of them, ESC O M for KPEnter with the keypad in application mode."""
        self._tmux("send-keys", "-t", "e2e", *names)

    def pane_flag(self, name):
        """A flag of the pane's terminal state as tmux keeps it (keypad_flag, say)."""
        return self._tmux("display-message", "-p", "-t", "e2e", "#{" + name + "}").strip() == "1"

    def send_apart(self, first, seconds, rest):
        """Sends `first`, then `rest` `seconds` later, as a slow link delivers one sequence in
        two pieces. The pause is taken inside the tmux server, between two commands of one
        invocation, so that starting a client adds nothing to it."""
        self._tmux("send-keys", "-t", "e2e", "-H", *(f"{b:02x}" for b in first), ";",
                   "run-shell", f"sleep {seconds}", ";",
                   "send-keys", "-t", "e2e", "-H", *(f"{b:02x}" for b in rest))

    def attach_client(self, width, height):
        """Attaches a tmux client in a terminal of width x height, as a user's terminal runs
        tmux, and waits until it is attached: the client's status bar takes the terminal's
        last row and the pane the others. The terminal is a pane of a second private tmux
        server, ended with this one. Returns the client's terminal as text, once the status
        bar is drawn."""
        attach = f"env -u TMUX tmux -S {shlex.quote(self.socket)} attach -t e2e"
        subprocess.run(["tmux", "-S", self.client_socket, "-f", "/dev/null", "new-session", "-d",
                        "-x", str(width), "-y", str(height), attach], check=True,
                       capture_output=True, env=self._tmux_environment())
        deadline = time.monotonic() + WAIT_SECONDS
        while True:
            shown = subprocess.run(["tmux", "-S", self.client_socket, "capture-pane", "-p"],
                                   capture_output=True, text=True,
                                   env=self._tmux_environment()).stdout
            lines = shown.split("\n")
            if len(lines) >= height and "[e2e]" in lines[height - 1]:
                return lines[:height]
            if time.monotonic() > deadline:
                raise AssertionError(f"no tmux client attached:\n{shown}")
            time.sleep(POLL_SECONDS)

    def resize(self, width, height):
        self._tmux("resize-window", "-t", "e2e", "-x", str(width), "-y", str(height))

    def screen(self, history=0):
        """The pane as it is now; with history > 0 the rows that scrolled off come first."""
        info = self._tmux("display-message", "-p", "-t", "e2e",
                          "#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on} "
                          "#{pane_width} #{pane_height} #{history_size}").split()
        x, y, flag, alternate, width, height, kept = (int(v) for v in info)
        history = min(history, kept)
        args = ["capture-pane", "-p", "-e", "-N", "-t", "e2e"]
        if history:
            args += ["-S", str(-history)]
        text = self._tmux(*args)
        rows = parse_capture(text, width, height + history)
        return Screen(rows, (y + 1 + history, x + 1), flag == 1, alternate == 1, width,
                      height + history)

    def wait_for(self, expected, history=0, what="", timeout=WAIT_SECONDS):
        """Polls until the pane matches `expected`; fails with a readable diff otherwise,
        headed by `what` the test was waiting for."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen(history)
            problems = differences(expected, screen)
            if not problems:
                return screen
            if time.monotonic() > deadline:
                heading = f"{what}: " if what else ""
                raise AssertionError(heading + report(expected, screen, problems)
                                     + self._ended())
            time.sleep(POLL_SECONDS)

    def wait_until(self, condition, what, timeout=WAIT_SECONDS):
        """Polls until condition(screen) holds and returns that screen."""
        deadline = time.monotonic() + timeout
        while True:
            screen = self.screen()
            if condition(screen):
                return screen
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}:\n{screen.render()}"
                                     + self._ended())
            time.sleep(POLL_SECONDS)

    def _ended(self):
        """For a failure's message: the program's exit status once it has ended (what it wrote
        to standard error is on the screen shown)."""
        try:
            with open(os.path.join(self.directory, "status")) as f:
                return f"\nThe program has ended with exit status {f.read().strip()}."
        except FileNotFoundError:
            return ""

    def keypad_on(self):
        """Whether the cursor keys are in application mode (a program such as a pager asked
        for it when it took the terminal)."""
        return self._tmux("display-message", "-p", "-t", "e2e", "#{keypad_cursor_flag}") == "1\n"

    def pane_pid(self):
        """The pid of the pane's own process, the leader of the terminal's session."""
        return int(self._tmux("display-message", "-p", "-t", "e2e", "#{pane_pid}"))

    def pane_children(self):
        """The pids of the processes the pane's own process started."""
        pid = self.pane_pid()
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                return [int(p) for p in f.read().split()]
        except FileNotFoundError:
            return []

    def path(self, name):
        """A file in the terminal's private directory."""
        return os.path.join(self.directory, name)

    def running(self):
        return not os.path.exists(os.path.join(self.directory, "status"))

    def wait_for_exit(self, timeout=WAIT_SECONDS):
        """The program's exit status, once it has ended."""
        path = os.path.join(self.directory, "status")
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise AssertionError("the program did not end:\n" + self.screen().render())
            time.sleep(POLL_SECONDS)
        with open(path) as f:
            return int(f.read())

    def recorded(self, ends_with, settle=0.3, timeout=WAIT_SECONDS):
        """The bytes recorded so far, once they end with `ends_with` (the program's last output,
        which tmux hands to the recording some time after it has drawn it) and no more have
        come for `settle` seconds. Call it before the marker is printed."""
        deadline = time.monotonic() + timeout
        size, since = -1, time.monotonic()
        while True:
            now = os.path.getsize(self.recording) if os.path.exists(self.recording) else 0
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= settle:
                with open(self.recording, "rb") as f:
                    recorded = f.read()
                if recorded.endswith(ends_with):
                    return recorded
            if time.monotonic() > deadline:
                with open(self.recording, "rb") as f:
                    return f.read()
            time.sleep(POLL_SECONDS)

    def terminal_modes(self):
        """`stty -g` before and after the program."""
        with open(os.path.join(self.directory, "stty_before")) as f:
            before = f.read().strip()
        with open(os.path.join(self.directory, "stty_after")) as f:
            after = f.read().strip()
        return before, after

    def print_marker(self):
        """Lets the wrapper print MARKER where the program left the cursor."""
        open(os.path.join(self.directory, "go"), "w").close()

    def check_given_back(self, final, row, column):
        """After the program has ended with `final` on the screen and the cursor at (row, column):
        the terminal modes are as they were before it, and what the shell prints next is in the
        terminal's default rendition."""
        before_modes, after_modes = self.terminal_modes()
        if before_modes != after_modes:
            raise AssertionError(f"stty -g changed: {before_modes!r} -> {after_modes!r}")
        self.print_marker()
        final.put(row, column, MARKER, fg=DEFAULT, bg=DEFAULT)
        final.expect_cursor(row, column + len(MARKER), True)
        screen = self.wait_for(final)
        for cell in marker_cells(screen, row, column):
            if cell.blink or cell.other:
                raise AssertionError(f"the shell's text is not in the default rendition: {cell}")


def marker_cells(screen, row, column):
    return screen.rows[row - 1][column - 1:column - 1 + len(MARKER)]
