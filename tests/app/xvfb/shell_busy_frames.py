"""Frames drawn while a toast shows and while a sync runs, in the program
with the Account page's stand-in (QUENMRK_STUB_BUSY: a toast of a minute, or
a sync that never ends). Nothing on the window moves, so every frame equals
the one on screen, where the loop used to draw as fast as it could. While a
sync runs it still draws, but no faster than a display shows frames, about
60 a second; a toast, which stands still until it leaves, keeps the idle
redraw's pace, about 15 a second. The stand-in page is cheap to draw, so a
loop that does not wait draws hundreds of frames a second even in a
sanitizer build. Counted from the widget list's frame numbers, so a loaded
machine only lowers the count."""
import os
import subprocess
import sys
import time

from _shell import (accept_terms, base_env, check, end_program, expect_exit_on_close, finish, frames_on_page, program,
                    shows, temp_dir, wait_for, xvfb)

# What the window shows meanwhile (the toast's text; the header of a
# signed-out program does not tell a sync), and the most frames a second: the
# idle redraw's 15 or a display's 60, with room for the frames the start asks
# for.
CASES = [("toast", "A stand-in toast", 30), ("sync", None, 70)]


def window_of(env):
    return subprocess.run(["xdotool", "search", "--name", "^Quenmark$"], env=env, capture_output=True, text=True,
                          timeout=30).stdout.split()[-1:]


def busy_frames(build, env, busy, text, most):
    with temp_dir() as home:
        accept_terms(home)
        listing = os.path.join(home, "w.json")
        p = subprocess.Popen([program(build, stand_in=True)],
                             env=base_env(env, home, {"QUENMRK_PAGE": "account", "QUENMRK_STUB_BUSY": busy,
                                                      "QUENMRK_TEST_WIDGETS": listing, "QUENMRK_TEST_TEXTS": "1"}),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            check(f"{busy}: the window is up", wait_for(lambda: frames_on_page(listing) is not None, 60))
            if text:
                check(f"{busy}: the window shows {text!r}", shows(listing, text, 60))
            # The start's own frames settle first.
            start = frames_on_page(listing) or 0
            wait_for(lambda: (frames_on_page(listing) or 0) >= start + 10, 30)
            f0, t0 = frames_on_page(listing), time.monotonic()
            time.sleep(1.0)
            f1, t1 = frames_on_page(listing), time.monotonic()
            if text:
                check(f"{busy}: still shown after the second", shows(listing, text, 5))
            rate = (f1 - f0) / (t1 - t0) if None not in (f0, f1) else None
            print(f"{busy}: {rate:.0f} frames a second" if rate is not None else f"{busy}: no frames counted")
            check(f"{busy}: at most {most} frames a second", rate is not None and rate <= most, rate)
            expect_exit_on_close(env, window_of(env), p, busy)
        finally:
            end_program(p)


def main():
    build = sys.argv[1]
    with xvfb() as env:
        for busy, text, most in CASES:
            busy_frames(build, env, busy, text, most)
    finish()


main()
