"""The transaction form over a description of megabytes, as an imported
statement's NAME can give one: the form opens on it from the calendar, its
description field takes the keyboard and typed text, End takes the view to
the text's end, a click moves the keyboard to the amount, and every frame
meanwhile is timed on the UI thread's own clock (the kernel's count of the
thread's time on a CPU, read at each frame's widget list) while the pointer
moves a pixel to and fro. Then the program ends promptly: once on a close
of its window, once on SIGTERM.

Usage: txform_long_description.py BUILD_DIR SOURCE_DIR [--mib N] [--program PATH]
Measure with --mib 20, a release build and `taskset -c 0,1`: every frame of
the form within 16 ms of the UI thread and the program gone within a second
of the close or the signal; the resident memory is printed. The sanitizer
build, with the default 8 MiB, is held to answering and ending within
load-scaled waits."""
import os
import signal
import statistics
import subprocess
import sys
import time

from _pages import Running, check, close_window, config, finish, focused, scaled, temp_dir, wait_for, xvfb

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "app", "xvfb"))
from _shell import listing, type_into  # noqa: E402
from shell_heavy_budget import option, sanitized  # noqa: E402
from shell_heavy_edit import resident_mib  # noqa: E402
from shell_save_frames import Wiggle, frames_until, per_frame_ms  # noqa: E402

FRAMES = 40
DAY = "2025-03-12"


def long_description(mib):
    word = "PAYMENT REFERENCE 0123456789 "
    return (word * ((mib << 20) // len(word) + 1))[:mib << 20].strip()


def write_budget(build, home, description):
    """The local budget with one transaction of that description today; its id."""
    folder = os.path.join(config(home), "budgets", "local")
    os.makedirs(folder, exist_ok=True)
    made = subprocess.run([os.path.join(build, "tools", "storetool"), folder, "-"],
                          input=f"add\t{description}\t-23.10\t{DAY}\n", capture_output=True, text=True)
    check("the budget holds the long description", made.returncode == 0, made.stderr)
    return made.stdout.strip()


def text_bytes(p):
    return (listing(p.listing) or {}).get("focusedTextBytes")


def drive(p, tx, size, release, ending):
    """Opens the form, edits, measures and ends the program by `ending`."""
    ok = wait_for(lambda: any(w["id"].startswith(f"tile-{tx}-{DAY}#") for w in p.widgets()), 120)
    if not check(f"{ending}: the calendar shows the transaction", ok):
        return
    tile = next(w["id"] for w in p.widgets() if w["id"].startswith(f"tile-{tx}-{DAY}#"))
    p.click(tile, double=True)
    if not check(f"{ending}: a double click opens the form", p.wait_widget("tx-desc", 60)):
        return
    started = resident_mib(p.proc.pid)
    p.click("tx-desc")
    check(f"{ending}: the description takes the keyboard, holding the whole text",
          wait_for(lambda: focused(p.listing) == "tx-desc" and text_bytes(p) == size, 30), text_bytes(p))
    check(f"{ending}: typed text arrives", type_into(p.env, p.window, p.listing, "tx-desc", "xyz", replace=False),
          text_bytes(p))
    p.xdotool("key", "End")
    p.drew(3)
    samples = []
    end = time.monotonic() + scaled(30)
    with Wiggle(p.env):
        frames_until(p.proc.pid, p.listing, lambda: len(samples) > FRAMES or time.monotonic() > end, samples)
    costs = per_frame_ms(samples, samples[0][0], float("inf")) if samples else []
    check(f"{ending}: {FRAMES} frames drawn over the form", len(costs) >= FRAMES, len(costs))
    if costs:
        print(f"{ending}: a {size / 1048576:.1f} MiB description, UI-thread ms per frame over {len(costs)} frames: "
              f"median {statistics.median(costs):.2f}, worst {max(costs):.2f}; resident "
              f"{started:.0f} MiB as the form opened, {resident_mib(p.proc.pid):.0f} MiB while editing")
        if release:
            check(f"{ending}: every frame within 16 ms of the UI thread", max(costs) <= 16.0, max(costs))
    p.click("tx-amount")
    check(f"{ending}: a click moves the keyboard to the amount",
          wait_for(lambda: focused(p.listing) == "tx-amount", 30), focused(p.listing))
    asked = time.monotonic()
    if ending == "close":
        close_window(p.env, [p.window])
    else:
        p.proc.send_signal(signal.SIGTERM)
    ended = wait_for(lambda: p.proc.poll() is not None, 60 if release else 20)
    took = time.monotonic() - asked
    print(f"{ending}: ended {took:.2f} s after it was asked")
    check(f"{ending}: the program ends promptly", ended, f"{took:.1f} s")
    if release:
        check(f"{ending}: the program ends within a second", took <= 1.0, f"{took:.2f} s")
    check(f"{ending}: the program ends with status 0", p.proc.poll() == 0, p.proc.poll())


def main():
    build = sys.argv[1]
    mib = int(option("--mib", "8"))
    binary = option("--program", None)
    description = long_description(mib)
    with xvfb() as env:
        for ending in ("close", "sigterm"):
            with temp_dir() as home:
                tx = write_budget(build, home, description)
                with Running(build, env, home, {"QUENMRK_VIEW": "month"}, binary=binary) as p:
                    drive(p, tx, len(description.encode()), not sanitized(binary or p.command[0]), ending)
                if p.returncode not in (0, None):
                    print("the program's stderr:", p.stderr[-3000:])
    finish()


main()
