"""The pointer resting on a text field, under Xvfb with Mesa's software
renderer: the program keeps the idle redraw's pace (about 15 frames a second,
from the widget list's frame count), as it does with the pointer anywhere
else, and not the display's 60. The fields: the toolbar's search on the
calendar, the Search page's query, the Reports page's From, the Add form's
description and amount and Help's search, each also while it holds the
keyboard. The pointer outside the window, nothing focused, is measured first,
as the pace and the cost to compare with.

A field holding the keyboard at rest costs at most half as much again as
that idle window (three quarters in a sanitizer build), at 1x and at 2x, in
the program's CPU time (from /proc) a second and a frame, both against the
idle window measured in the same process just before, so that the load of
the machine weighs on both alike: its caret's blink draws the caret's few
pixels again, not the whole window twice a second. The Add form gives its
description the keyboard as it opens; a press beside the field takes it
back for the idle measure.

Usage: shell_resting_fields.py BUILD_DIR SOURCE_DIR [--seconds S] [--program PATH]
                               [--scales 1,2] [--views calendar,txform,...]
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
                    frames_on_page, program, steady_rect, temp_dir, wait_for, xdo, xvfb)
from shell_heavy_budget import option, sanitized

# Each view with the fields rested on there, by their widget ids: the page,
# the dialog opened over it (or None), and the fields.
VIEWS = [("calendar", None, [("the toolbar's search", "tb-search")]),
         ("search", None, [("Search's query", "sp-query")]),
         ("reports", None, [("Reports' From", "datetextrp-from")]),
         ("calendar", "txform", [("the Add form's description", "tx-desc"), ("the Add form's amount", "tx-amount")]),
         ("help", None, [("Help's search", "help-search")])]
# The idle redraw's 15 a second, with room for a late turn; the display's 60
# is four times that.
MOST = 17
# A focused field's CPU time a second against the idle window's. A blink
# that drew the whole window twice a second cost two to five times it. A
# sanitizer build's own work on a focused field's frames weighs more beside
# the idle frames' than a release build's, and its figures stray further.
MOST_COST = 1.5
MOST_COST_SANITIZED = 1.75


def cpu_ns(pid):
    """The CPU time of all the program's threads so far, in ns (the clock
    ticks of /proc/PID/stat are too coarse for seconds of a resting loop)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def rate(pid, path, seconds):
    """Frames a second and CPU milliseconds a second over the next seconds,
    after the frames of the move before have passed."""
    start = frames_on_page(path) or 0
    wait_for(lambda: (frames_on_page(path) or 0) >= start + 5, 10)
    c0, f0, t0 = cpu_ns(pid), frames_on_page(path), time.monotonic()
    time.sleep(seconds)
    c1, f1, t1 = cpu_ns(pid), frames_on_page(path), time.monotonic()
    return (f1 - f0) / (t1 - t0), (c1 - c0) / 1e6 / (t1 - t0)


def rest_on_fields(binary, env, scale, view, seconds, most_cost):
    page, dialog, fields = view
    # The same window of 1280 by 820 pixels at either scale.
    size = f"{1280 // scale}x{820 // scale}"
    where = page + (f" under {dialog}" if dialog else "") + f" at {scale}x"
    with temp_dir() as home:
        accept_terms(home)
        path = os.path.join(home, "widgets.json")
        extra = {"QUENMRK_PAGE": page, "QUENMRK_TEST_WIDGETS": path, "QUENMRK_SCALE": str(scale),
                 "QUENMRK_WINDOW": size}
        if dialog:
            extra["QUENMRK_OPEN"] = dialog
        proc = subprocess.Popen([binary], env=base_env(env, home, extra), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        try:
            rects = {wid: steady_rect(path, wid, 120) for _, wid in fields}
            if not check(f"{where}: the fields are listed", None not in rects.values(), rects):
                return
            window = xdo(env, "search", "--name", "^Quenmark$").split()[-1]
            if focused(path):
                # The Add form gives its description the keyboard as it
                # opens; a press on the form beside the field's label, on
                # no widget, takes it back.
                x, y, w, h = rects[fields[0][1]]
                click_at(env, window, (x + w - 2 * h, y - h, h, h / 2), path=path)
            xdo(env, "mousemove", "0", "899")
            check(f"{where}: nothing holds the keyboard at first", wait_for(lambda: not focused(path), 10),
                  focused(path))
            idle_shown, idle = rate(proc.pid, path, seconds)
            print(f"{where}: the pointer outside the window: {idle_shown:.1f} frames/s, {idle:.0f} ms of CPU a second; "
                  f"load average {os.getloadavg()[0]:.1f}")
            for name, wid in fields:
                x, y, w, h = rects[wid]
                # The pointer resting, unfocused, has no scale of its own.
                for focus in (False, True) if scale == 1 else (True,):
                    place = f"{where}: {name}" + (", focused" if focus else "")
                    if focus:
                        click_at(env, window, rects[wid], path=path)
                        check(f"{place}: it holds the keyboard", wait_for(lambda: focused(path) == wid, 10),
                              focused(path))
                    else:
                        xdo(env, "mousemove", "--window", window, str(int(x + w / 3)), str(int(y + h / 2)))
                    shown, cpu = rate(proc.pid, path, seconds)
                    print(f"{place}: {shown:.1f} frames/s, {cpu:.0f} ms of CPU a second "
                          f"({cpu / max(idle, 1):.2f} times the idle window); load average {os.getloadavg()[0]:.1f}")
                    check(f"{place}: at most {MOST} frames a second", shown <= MOST, f"{shown:.1f}")
                    if focus:
                        check(f"{place}: at most {most_cost} times the idle window's CPU a second",
                              cpu <= most_cost * idle, f"{cpu:.0f} ms a second against {idle:.0f}")
                        # A loop slowed by the load, or by frames that take
                        # long, draws fewer of them, which hides their cost
                        # from the figure a second.
                        each, idle_each = cpu / max(shown, 1), idle / max(idle_shown, 1)
                        check(f"{place}: at most {most_cost} times the idle window's CPU a frame",
                              each <= most_cost * idle_each, f"{each:.1f} ms a frame against {idle_each:.1f}")
            expect_exit_on_close(env, [window], proc, where)
        finally:
            end_program(proc)


def main():
    build = sys.argv[1]
    seconds = float(option("--seconds", "5"))
    binary = option("--program", program(build))
    most_cost = MOST_COST_SANITIZED if sanitized(binary) else MOST_COST
    scales = [int(s) for s in option("--scales", "1,2").split(",")]
    # A view is named by its page, or its dialog when it has one.
    only = option("--views", "")
    views = [v for v in VIEWS if not only or (v[1] or v[0]) in only.split(",")]
    with xvfb() as env:
        for scale in scales:
            for view in views:
                rest_on_fields(binary, env, scale, view, seconds, most_cost)
    finish()


main()
