"""The pointer resting on a text field, under Xvfb with Mesa's software
renderer: the program keeps the idle redraw's pace (about 15 frames a second,
from the widget list's frame count), as it does with the pointer anywhere
else, and not the display's 60. The fields: the toolbar's search on the
calendar, the Search page's query and the Reports page's From, each also
while it holds the keyboard. The pointer outside the window is measured
first, as the pace to compare with.

Usage: shell_resting_fields.py BUILD_DIR SOURCE_DIR [--seconds S] [--program PATH]
Prints frames a second and the program's CPU time a second at each place,
with the load average. A sanitizer build's frames cost several times a
release build's, so a loaded machine lowers its count of a program drawing
flat out: only a count above the idle pace is a fault. Measure with
--program pointing at a release build."""
import os
import subprocess
import sys
import time

from _shell import (accept_terms, base_env, check, click_at, end_program, expect_exit_on_close, finish, focused,
                    frames_on_page, process_cpu_seconds, program, steady_rect, temp_dir, wait_for, xdo, xvfb)
from shell_heavy_budget import option

# Each page with the fields rested on there, by their widget ids.
PAGES = [("calendar", "the toolbar's search", "tb-search"), ("search", "Search's query", "sp-query"),
         ("reports", "Reports' From", "datetextrp-from")]
# The idle redraw's 15 a second, with room for a late turn; the display's 60
# is four times that.
MOST = 17


def rate(pid, path, seconds):
    """Frames a second and CPU milliseconds a second over the next seconds,
    after the frames of the move before have passed."""
    start = frames_on_page(path) or 0
    wait_for(lambda: (frames_on_page(path) or 0) >= start + 5, 10)
    c0, f0, t0 = process_cpu_seconds(pid), frames_on_page(path), time.monotonic()
    time.sleep(seconds)
    c1, f1, t1 = process_cpu_seconds(pid), frames_on_page(path), time.monotonic()
    return (f1 - f0) / (t1 - t0), 1000 * (c1 - c0) / (t1 - t0)


def rest_on_fields(binary, env, page, name, wid, seconds):
    with temp_dir() as home:
        accept_terms(home)
        path = os.path.join(home, "widgets.json")
        proc = subprocess.Popen([binary], env=base_env(env, home, {"QUENMRK_PAGE": page, "QUENMRK_TEST_WIDGETS": path}),
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            rect = steady_rect(path, wid, 120)
            if not check(f"{name} is listed", rect is not None):
                return
            window = xdo(env, "search", "--name", "^Quenmark$").split()[-1]
            x, y, w, h = rect
            places = [("the pointer outside the window", None, False), (name, rect, False),
                      (name + ", focused", rect, True)]
            for place, at, focus in places:
                if at is None:
                    xdo(env, "mousemove", "0", "899")
                elif focus:
                    click_at(env, window, at, path=path)
                    check(f"{place}: it holds the keyboard", wait_for(lambda: focused(path) == wid, 10), focused(path))
                else:
                    xdo(env, "mousemove", "--window", window, str(int(x + w / 3)), str(int(y + h / 2)))
                shown, cpu = rate(proc.pid, path, seconds)
                print(f"{page}: {place}: {shown:.1f} frames/s, {cpu:.0f} ms of CPU a second; "
                      f"load average {os.getloadavg()[0]:.1f}")
                if at is not None:
                    check(f"{place}: at most {MOST} frames a second", shown <= MOST, f"{shown:.1f}")
            expect_exit_on_close(env, [window], proc, page)
        finally:
            end_program(proc)


def main():
    build = sys.argv[1]
    seconds = float(option("--seconds", "3"))
    binary = option("--program", program(build))
    with xvfb() as env:
        for page, name, wid in PAGES:
            rest_on_fields(binary, env, page, name, wid, seconds)
    finish()


main()
