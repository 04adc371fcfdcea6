"""Runs miaid in a pseudo-terminal the way a shell runs a job, and reads everything it writes.

A Run forks a session leader that takes the pseudo-terminal as its controlling terminal and
starts the program in a process group of its own in the foreground, as a shell does, so that
SIGTSTP really stops it. The leader reports the program's pid and every stop, continue and
exit on a pipe. With leader=True the program is the session leader itself, and the kernel
sends it SIGHUP when the terminal hangs up. Every wait is bounded.
"""

import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import unittest

from terminal import Terminal, trimmed

TERM = "xterm-256color"
# Written to the terminal by drain(): bytes that no output mode changes, and that the program
# never writes.
DRAIN_MARKER = b"\x1b[0#HARNESS-DRAIN-7Q4Z#]"


def set_window(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def stty_g(fd):
    """What `stty -g` prints with fd as its standard input."""
    result = subprocess.run(["stty", "-g"], stdin=fd, capture_output=True, text=True, timeout=5)
    if result.returncode != 0:
        raise RuntimeError(f"stty -g failed: {result.stderr}")
    return result.stdout.strip()


def program_env(extra=None):
    env = {"PATH": "/usr/bin:/bin", "TERM": TERM, "LANG": "C.UTF-8"}
    # A sanitizer build reports with the options the test run was given.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    env.update(extra or {})
    return {k: v for k, v in env.items() if v is not None}


class TimedOut(AssertionError):
    pass


class Run:
    def __init__(self, binary, rows=25, columns=80, env=None, stty=None, stdin_bytes=None,
                 leader=False, prefix=(), stdout="terminal"):
        """`prefix` is a command that runs the program (strace, say): its argument list, to
        which the program's path is added. `stdout` is "terminal", "closed", "full pipe" (a
        pipe already full, whose reader never reads), or the path of a file that standard
        output is written to."""
        self.prefix = list(prefix)
        self.stdout = stdout
        self.full_pipe = None
        if stdout == "full pipe":
            self.full_pipe = os.pipe()
            os.set_blocking(self.full_pipe[1], False)
            try:
                while True:
                    os.write(self.full_pipe[1], b"x" * 65536)
            except BlockingIOError:
                pass
            os.set_blocking(self.full_pipe[1], True)
        self.master, self.slave = os.openpty()
        set_window(self.slave, rows, columns)
        if stty:
            subprocess.run(["stty", *stty], stdin=self.slave, check=True, timeout=5)
        self.modes_before = stty_g(self.slave)
        self.screen = Terminal(rows, columns)
        self.output = bytearray()
        self.fed = 0
        self.events = []
        self.exit_code = None
        self.master_open = True
        os.set_blocking(self.master, False)

        stdin_fd = self.slave
        pipe_write = None
        self._parent_only = [self.master]  # closed in the forked processes
        if stdin_bytes is not None:
            stdin_fd, pipe_write = os.pipe()
            self._parent_only.append(pipe_write)
        env = program_env(env)
        self.leader = leader
        self.event_pipe = None
        if leader:
            self.pid = self._fork_leader_program(binary, stdin_fd, env)
            self.wrapper = None
        else:
            self.wrapper, self.pid = self._fork_job(binary, stdin_fd, env)
        if pipe_write is not None:
            os.close(stdin_fd)
            os.write(pipe_write, stdin_bytes)
            os.close(pipe_write)
        if self.full_pipe is not None:
            os.close(self.full_pipe[1])  # the read end stays open, never read
        self.started = time.monotonic()

    # Starting.

    def _exec(self, binary, stdin_fd, env):
        os.dup2(stdin_fd, 0)
        os.dup2(self.slave, 1)
        os.dup2(self.slave, 2)
        if self.stdout == "closed":
            os.close(1)
        elif self.full_pipe is not None:
            os.dup2(self.full_pipe[1], 1)
            os.close(self.full_pipe[0])
            os.close(self.full_pipe[1])
        elif self.stdout != "terminal":
            file = os.open(self.stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
            os.dup2(file, 1)
            os.close(file)
        for s in (signal.SIGHUP, signal.SIGTTOU, signal.SIGPIPE, signal.SIGINT, signal.SIGQUIT):
            signal.signal(s, signal.SIG_DFL)
        argv = self.prefix + [binary]
        os.execve(argv[0], argv, env)

    def _fork_leader_program(self, binary, stdin_fd, env):
        pid = os.fork()
        if pid == 0:
            try:
                for fd in self._parent_only:
                    os.close(fd)
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                self._exec(binary, stdin_fd, env)
            finally:
                os._exit(127)
        return pid

    def _fork_job(self, binary, stdin_fd, env):
        event_read, event_write = os.pipe()
        wrapper = os.fork()
        if wrapper == 0:
            try:
                for fd in self._parent_only:
                    os.close(fd)
                os.close(event_read)
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                # A shell that outlives its terminal: the program alone sees the hang-up.
                signal.signal(signal.SIGHUP, signal.SIG_IGN)
                child = os.fork()
                if child == 0:
                    try:
                        os.setpgid(0, 0)
                        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                        os.tcsetpgrp(self.slave, os.getpid())
                        self._exec(binary, stdin_fd, env)
                    finally:
                        os._exit(127)
                try:
                    os.setpgid(child, child)
                except OSError:
                    pass
                os.write(event_write, f"pid {child}\n".encode())
                while True:
                    _, status = os.waitpid(child, os.WUNTRACED | os.WCONTINUED)
                    if os.WIFSTOPPED(status):
                        os.write(event_write, f"stopped {os.WSTOPSIG(status)}\n".encode())
                    elif os.WIFCONTINUED(status):
                        os.write(event_write, b"continued\n")
                    else:
                        code = os.waitstatus_to_exitcode(status)
                        os.write(event_write, f"exit {code}\n".encode())
                        break
            finally:
                os._exit(0)
        os.close(event_write)
        self.event_pipe = event_read
        os.set_blocking(event_read, False)
        self._event_buffer = b""
        deadline = time.monotonic() + 5
        while not any(e.startswith("pid ") for e in self.events):
            if time.monotonic() > deadline:
                raise TimedOut("the session leader did not start the program")
            self.pump(0.05)
        pid = int(next(e for e in self.events if e.startswith("pid "))[4:])
        return wrapper, pid

    # Reading.

    def pump(self, timeout):
        """Reads what is there within timeout seconds; returns the number of bytes read."""
        fds = [fd for fd in (self.master if self.master_open else None, self.event_pipe)
               if fd is not None]
        if not fds:
            time.sleep(timeout)
            self._poll_leader()
            return 0
        readable, _, _ = select.select(fds, [], [], timeout)
        got = 0
        if self.master_open and self.master in readable:
            got = self._read_master()
        if self.event_pipe is not None and self.event_pipe in readable:
            self._read_events()
        self._poll_leader()
        return got

    def _read_master(self):
        got = 0
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except BlockingIOError:
                break
            except OSError:  # EIO: no slave left open
                break
            if not chunk:
                break
            self.output += chunk
            got += len(chunk)
        return got

    def _read_events(self):
        try:
            chunk = os.read(self.event_pipe, 4096)
        except BlockingIOError:
            return
        if not chunk:
            os.close(self.event_pipe)
            self.event_pipe = None
            return
        self._event_buffer += chunk
        *lines, self._event_buffer = self._event_buffer.split(b"\n")
        for line in lines:
            event = line.decode()
            self.events.append(event)
            if event.startswith("exit "):
                self.exit_code = int(event[5:])

    def _poll_leader(self):
        if self.leader and self.exit_code is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.exit_code = os.waitstatus_to_exitcode(status)

    @property
    def exited(self):
        return self.exit_code is not None

    def ending(self):
        """How the program ended, and the end of what it wrote to the terminal (its standard
        error among it): for a failure's message."""
        tail = bytes(self.output[-600:]).decode("utf-8", "replace")
        return f"exit status {self.exit_code}, its last output {tail!r}"

    def update_screen(self):
        """Feeds the screen what arrived since the last call."""
        self.screen.feed(self.output[self.fed :])
        self.fed = len(self.output)

    def wait_quiet(self, quiet=0.15, timeout=5.0):
        """Reads until nothing has come for `quiet` seconds or the program has ended."""
        deadline = time.monotonic() + timeout
        last = time.monotonic()
        while True:
            now = time.monotonic()
            if now - last >= quiet or self.exited:
                break
            if now > deadline:
                raise TimedOut(f"output did not settle within {timeout} s")
            if self.pump(min(0.02, quiet)):
                last = time.monotonic()
        self.pump(0)
        self.update_screen()

    def wait_for(self, pattern, start=0, timeout=5.0):
        """Reads until the pattern comes at or after offset start; the offset just after it."""
        deadline = time.monotonic() + timeout
        while pattern not in self.output[start:]:
            if self.exited:
                self.drain()
                if pattern in self.output[start:]:
                    break
                raise AssertionError(f"the program ended before writing {pattern!r}: "
                                     + self.ending())
            if time.monotonic() > deadline:
                raise TimedOut(f"{pattern!r} did not come within {timeout} s")
            self.pump(0.02)
        return self.output.index(pattern, start) + len(pattern)

    def wait_screen(self, check, what, timeout=5.0):
        """Reads until check(screen) holds for the screen as drawn so far."""
        deadline = time.monotonic() + timeout
        while True:
            self.update_screen()
            if check(self.screen):
                return
            if self.exited:
                self.drain()
                self.update_screen()
                if check(self.screen):
                    return
            if self.exited or time.monotonic() > deadline:
                ending = "the program ended" if self.exited else f"{timeout} s passed"
                raise TimedOut(f"{ending} before {what}; the screen: "
                               f"{trimmed(self.screen.text_rows())}")
            self.pump(0.02)

    def drain(self, timeout=5.0):
        """Reads until everything written to the terminal so far has come. A write to a
        pseudo-terminal reaches the other side a moment later, in order: a marker written to
        the terminal now comes after all of it, and is taken out again. False when the
        terminal takes no output now (stopped by freeze(), or gone)."""
        if not self.master_open:
            return False
        try:
            fd = os.open(os.ttyname(self.slave), os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY)
        except OSError:
            return False
        start = len(self.output)
        deadline = time.monotonic() + timeout
        rest = DRAIN_MARKER
        try:
            while rest:
                try:
                    rest = rest[os.write(fd, rest):]
                except BlockingIOError:  # stopped, or no room until the master is read
                    if rest == DRAIN_MARKER:
                        return False
                if time.monotonic() > deadline:
                    raise TimedOut(f"the terminal took no output for {timeout} s")
                self.pump(0.02 if rest else 0)
        except OSError:  # the terminal has hung up
            return False
        finally:
            os.close(fd)
        while DRAIN_MARKER not in self.output[start:]:
            if time.monotonic() > deadline:
                raise TimedOut(f"what was written to the terminal did not come within {timeout} s")
            self.pump(0.02)
        at = self.output.index(DRAIN_MARKER, start)
        del self.output[at : at + len(DRAIN_MARKER)]
        return True

    def wait_event(self, prefix, timeout=2.0):
        """Waits for the session leader to report an event; the event, or None."""
        deadline = time.monotonic() + timeout
        seen = len(self.events)
        while time.monotonic() < deadline:
            for event in self.events[seen:]:
                if event.startswith(prefix):
                    return event
            if self.exited:
                return None
            self.pump(0.02)
        return None

    def wait_exit(self, timeout=5.0):
        """Waits for the program's end and reads what it wrote; its exit status."""
        deadline = time.monotonic() + timeout
        while not self.exited:
            if time.monotonic() > deadline:
                raise TimedOut(f"the program did not end within {timeout} s")
            self.pump(0.02)
        # The slave stays open here, so the master has all the program wrote.
        if not self.drain():
            while self.master_open and self.pump(0.02):
                pass
        if self.wrapper is not None:
            os.waitpid(self.wrapper, 0)
            self.wrapper = None
        self.update_screen()
        return self.exit_code

    # Typing and signals.

    def type(self, data, timeout=5.0):
        """Writes keys while reading, so that neither side can block the other."""
        data = bytes(data)
        deadline = time.monotonic() + timeout
        while data:
            if time.monotonic() > deadline:
                raise TimedOut(f"{len(data)} bytes could not be typed within {timeout} s")
            _, writable, _ = select.select([], [self.master], [], 0.02)
            if writable:
                try:
                    n = os.write(self.master, data)
                    data = data[n:]
                except BlockingIOError:
                    pass
            self.pump(0)

    def signal(self, number):
        """Sends the program a signal; False when it had ended already."""
        try:
            os.kill(self.pid, number)
            return True
        except ProcessLookupError:
            return False

    def resize(self, rows, columns):
        """Changes the window size; the kernel sends SIGWINCH to the foreground group."""
        self.update_screen()
        set_window(self.master, rows, columns)
        self.screen.resize(rows, columns)

    def freeze(self):
        """The terminal stops reading the program's output (a frozen terminal, a stalled
        connection): every write to it blocks until thaw()."""
        termios.tcflow(self.slave, termios.TCOOFF)

    def thaw(self):
        termios.tcflow(self.slave, termios.TCOON)

    def write_counts(self):
        """The program's write calls so far and the bytes they wrote; None where the system
        does not count them."""
        try:
            with open(f"/proc/{self.pid}/io") as f:
                fields = dict(line.split(": ") for line in f.read().splitlines())
            return int(fields["syscw"]), int(fields["wchar"])
        except (OSError, KeyError, ValueError):
            return None

    def wait_write_refused(self, since, timeout=5.0):
        """Waits until the program has tried to write since the counts `since` (taken after
        freeze()) and has written nothing: it waits for the terminal to take its output.
        Where the system does not count writes, a moment is given instead."""
        if since is None:
            time.sleep(0.2)
            return
        deadline = time.monotonic() + timeout
        while True:
            counts = self.write_counts()
            if counts is None:
                raise AssertionError("the program ended while its output was not read")
            calls, written = counts
            if written != since[1]:
                raise AssertionError(f"the program wrote {written - since[1]} bytes to a "
                                     "terminal that takes none")
            if calls > since[0]:
                return
            if time.monotonic() > deadline:
                raise TimedOut(f"the program did not try to write within {timeout} s")
            self.pump(0.01)

    def modes_now(self):
        return stty_g(self.slave)

    def hang_up(self):
        """Closes the terminal's side: the program's terminal hangs up."""
        if self.master_open:
            os.close(self.master)
            self.master_open = False

    def close(self):
        if not self.exited:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            try:
                self.wait_exit(2)
            except TimedOut:
                pass
        if self.wrapper is not None:
            try:
                os.kill(self.wrapper, signal.SIGKILL)
                os.waitpid(self.wrapper, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        if self.full_pipe is not None:
            os.close(self.full_pipe[0])
            self.full_pipe = None
        for fd in (self.master if self.master_open else None, self.slave, self.event_pipe):
            if fd is not None:
                try:
                    os.close(fd)
                except OSError:
                    pass
        self.master_open = False
        self.event_pipe = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def end_state_problems(screen, alternate=True):
    """What is wrong with the terminal state the program's last bytes leave."""
    problems = []
    if screen.rendition != (None, None, False):
        problems.append(f"rendition left at {screen.rendition}")
    if not screen.cursor_visible:
        problems.append("cursor left hidden")
    if screen.on_alternate:
        problems.append("alternate screen not left")
    if (screen.top, screen.bottom) != (1, screen.rows):
        problems.append(f"scrolling region left at {screen.top};{screen.bottom}")
    if alternate and screen.copy_origin is None:
        problems.append("the normal screen was never taken back")
    return problems


def scripted_screen(binary, keys, env=None, timeout=10):
    """The rows a scripted run writes with keys on its standard input: the rows that scrolled
    off, then the final screen; trailing blank rows dropped."""
    result = subprocess.run([binary], input=keys, capture_output=True, timeout=timeout,
                            env=program_env(env))
    assert result.returncode == 0, f"scripted run exited {result.returncode}"
    return trimmed(result.stdout.decode("utf-8").split("\n"))


# A patient whose nine findings are all asked and whose class is HIGH.
DETAILS = [b"SMITH", b"M", b"45", b"1/1/90", b"DR X"]
FINDINGS = [b"N", b"N", b"Y", b"Y", b"N", b"Y", b"Y", b"Y", b"Y"]
ANSWERS = [b""] + DETAILS + FINDINGS  # the first is the pause on the warning screen
ANSWER_KEYS = b"".join(a + b"\r" for a in ANSWERS)
WARNING_PROMPT = b"Press 'RETURN' to go on."
SHOW_CURSOR = b"\x1b[?25h"
ENTER_ALTERNATE = b"\x1b[?1049h"


def wait_for_warning(run):
    """Waits until the warning screen stands and the pause waits for a key."""
    run.wait_for(WARNING_PROMPT)
    run.wait_for(SHOW_CURSOR)
    run.wait_quiet()


def wait_redrawn(run, mark, entered=True):
    """Waits until a redraw written after offset mark has ended (it shows the cursor last) and
    the output has settled. entered: the redraw takes the alternate screen first, as after a
    continue."""
    at = run.wait_for(ENTER_ALTERNATE, start=mark) if entered else mark
    run.wait_for(SHOW_CURSOR, start=at)
    run.wait_quiet()


def run_tests(module):
    """Runs a test module's tests on the program that the first argument names."""
    module.BINARY = sys.argv.pop(1)
    program = unittest.main(module=module, argv=sys.argv, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)
