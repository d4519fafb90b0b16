#!/usr/bin/env python3
"""fft16 on a real terminal (a pseudo-terminal), driven as a person would: wait
for each prompt before typing its answer, and press Enter at each pause.

A prompt that is not on the screen before the program reads would never be seen
here (nothing is typed until it is), and a pause that does not wait for a new
line would let the run go on before Enter is pressed.

Usage: terminal.py FFT16 FIXTURES [unittest arguments...]
"""

import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True  # no cache files in the source tree
from run_support import fixture, main  # noqa: E402
import run_support  # noqa: E402


PROMPT_WAIT = 20.0   # seconds for text that must come without any typing
QUIET_WAIT = 0.5     # seconds in which text that must not come would show


class terminal_run:
    """fft16 with a pseudo-terminal as its standard input, output and error."""

    def __init__(self, cwd):
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen([run_support.FFT16], stdin=slave, stdout=slave, stderr=slave,
                                     cwd=cwd, start_new_session=True)
        os.close(slave)
        self.screen = b""

    def read_for(self, seconds):
        end = time.monotonic() + seconds
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                return
            try:
                chunk = os.read(self.master, 4096)
            except OSError:  # the program has ended and the terminal closed
                return
            if not chunk:
                return
            self.screen += chunk

    def wait_for(self, text):
        """Reads the screen until it ends with `text`; false on a timeout."""
        end = time.monotonic() + PROMPT_WAIT
        while not self.screen.endswith(text) and time.monotonic() < end:
            self.read_for(0.05)
        return self.screen.endswith(text)

    def type(self, text):
        os.write(self.master, text)

    def finish(self):
        status = self.proc.wait(timeout=PROMPT_WAIT)
        self.read_for(0.2)
        os.close(self.master)
        return status


class person_at_a_terminal(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="fft16-tty-")
        self.addCleanup(shutil.rmtree, self.dir)

    def drive(self, case, input_name, steps):
        """`steps`: (screen text to wait for, keys to type); a step with keys
        ending in a pause checks that the program waits there."""
        with open(os.path.join(self.dir, "in.dat"), "wb") as f:
            f.write(fixture(case, input_name))
        t = terminal_run(self.dir)
        self.addCleanup(lambda: t.proc.poll() is None and t.proc.kill())
        for shown, keys, is_pause in steps:
            on_screen = shown.replace(b"\n", b"\r\n")
            if not t.wait_for(on_screen):
                self.fail(("the run went on past %r without waiting" if on_screen in t.screen
                           else "not on the screen: %r") % shown + "\nscreen: %r" % t.screen[-400:])
            if is_pause:
                before = t.screen
                t.read_for(QUIET_WAIT)
                self.assertEqual(t.screen, before, "the pause did not hold the output")
                self.assertIsNone(t.proc.poll(), "the run ended at a pause")
                # Keys without Enter are not a line yet: still waiting.
                if keys != b"\n":
                    t.type(keys[:-1])
                    t.read_for(QUIET_WAIT)
                    self.assertIsNone(t.proc.poll(), "the pause took keys before Enter")
                    self.assertFalse(t.screen[len(before):].replace(keys[:-1], b""),
                                     "the run went on before Enter")
                    keys = keys[-1:]
            t.type(keys)
        self.assertEqual(t.finish(), 0, t.screen[-400:])
        return t.screen

    def expected_screen(self, case, answers, pauses):
        """The console text of the run with the typed keys echoed after their
        prompts and pauses, as the terminal shows it (each line end as CR LF)."""
        text = fixture(case, "console.txt")
        for prompt, keys in answers:
            text = text.replace(prompt, prompt + keys, 1)
        at = 0
        for shown, keys in pauses:
            at = text.index(shown, at) + len(shown)
            text = text[:at] + keys + text[at:]
            at += len(keys)
        return text.replace(b"\n", b"\r\n")

    def test_untraced_run_pauses_once(self):
        multiplier = b"fixed-point multiplier, shift = 16\n"
        steps = [
            (b"butterfly tracing on/off (1/0): ", b"0\n", False),
            (b"input file name: ", b"in.dat\n", False),
            (b"output file name: ", b"out.dat\n", False),
            (multiplier, b"q\n", True),
        ]
        screen = self.drive("half", "input.dat", steps)
        self.assertEqual(screen, self.expected_screen(
            "half", [(s, k) for s, k, p in steps if not p], [(multiplier, b"q\n")]))
        with open(os.path.join(self.dir, "out.dat"), "rb") as f:
            self.assertEqual(f.read(), fixture("half", "spectrum.dat"))

    def test_rest_of_the_last_answer_line_is_no_key(self):
        # All answers on one line, with a word after the last: the pauses read
        # the dialogue's input, and the first one drops what is left of that
        # line (" junk" and its line end) before it waits for a new line.
        multiplier = b"fixed-point multiplier, shift = 16\n"
        steps = [
            (b"butterfly tracing on/off (1/0): ", b"0 in.dat out.dat junk\n", False),
            (multiplier, b"\n", True),
        ]
        self.drive("half", "input.dat", steps)
        with open(os.path.join(self.dir, "out.dat"), "rb") as f:
            self.assertEqual(f.read(), fixture("half", "spectrum.dat"))

    def test_traced_butterfly_pauses_after_its_trace(self):
        multiplier = b"fixed-point multiplier, shift = 16\n"
        end_of_trace = b" b3 = (-0.125 0) (fffff000 0)  (-0.125 0)\n"
        steps = [
            (b"butterfly tracing on/off (1/0): ", b"1\n", False),
            (b"start butterfly = ", b"0\n", False),
            (b"end butterfly = ", b"1\n", False),
            (b"input file name: ", b"in.dat\n", False),
            (b"output file name: ", b"out.dat\n", False),
            (multiplier, b"\n", True),
            (end_of_trace, b"\n", True),
        ]
        screen = self.drive("impulse_trace", "input.dat", steps)
        self.assertEqual(screen, self.expected_screen(
            "impulse_trace", [(s, k) for s, k, p in steps if not p],
            [(multiplier, b"\n"), (end_of_trace, b"\n")]))


if __name__ == "__main__":
    main(__doc__, sys.modules[__name__])
