"""The program resting on the calendar of the generated heavy budget, nothing
moving, under Xvfb with Mesa's software renderer: it keeps redrawing about
every 66 ms (about 15 frames a second, from the widget list's frame count),
yet costs at most 10 % of a core (CPU time of the process from /proc), as
drawing a frame that equals the one on screen is left out, and its UI thread
waits for the display between frames instead of waking again and again to
look (its voluntary context switches a frame). A window laid over
it and taken away again leaves the calendar showing as it was (the pixels of
the window before and after are the same).

Usage: shell_idle_calendar.py BUILD_DIR SOURCE_DIR [--scale N] [--seconds S]
                              [--program PATH]
The defaults (scale 1, 10 s) suit a sanitizer build, held to 50 % of a core;
with QM_SLOW_TESTS=1 they are scale 16 and 60 s. Measure with --program
pointing at a release build: it is held to 10 %."""
import os
import subprocess
import sys
import time

from _shell import (accept_terms, base_env, check, close_window, finish, pinned_clock, process_cpu_seconds, program,
                    temp_dir, thread_waits, wait_for, widgets, xvfb)
from shell_heavy_budget import heavy_budget, option, sanitized


def frames(listing):
    try:
        return widgets(listing)["framesOnPage"]
    except (OSError, ValueError, KeyError):
        return None


def listed(listing, wid):
    try:
        return any(w["id"] == wid for w in widgets(listing)["widgets"])
    except (OSError, ValueError, KeyError):
        return False


def window_pixels(display, wid):
    """The window's pixels as the server holds them, read from the root
    window over its place (what a viewer sees)."""
    from Xlib import X
    window = display.create_resource_object("window", wid)
    geometry = window.get_geometry()
    at = window.translate_coords(display.screen().root, 0, 0)
    x, y = -at.x, -at.y
    image = display.screen().root.get_image(x, y, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
    return (x, y, geometry.width, geometry.height), image.data


def cover_and_uncover(display, box):
    """Lays a window of its own over the box, then takes it away."""
    from Xlib import X
    root = display.screen().root
    x, y, w, h = box
    cover = root.create_window(x + w // 4, y + h // 4, w // 2, h // 2, 0, display.screen().root_depth,
                               X.InputOutput, X.CopyFromParent, background_pixel=display.screen().black_pixel,
                               override_redirect=True)
    cover.map()
    display.sync()
    time.sleep(0.3)
    cover.destroy()
    display.sync()


def frames_later(listing, count, timeout):
    start = frames(listing) or 0
    return wait_for(lambda: (frames(listing) or 0) >= start + count, timeout)


def main():
    build = sys.argv[1]
    slow = os.environ.get("QM_SLOW_TESTS") == "1"
    scale = option("--scale", "16" if slow else "1")
    seconds = float(option("--seconds", "60" if slow else "10"))
    binary = option("--program", program(build))
    # A sanitizer build's own frames alone cost about a third of a core
    # here; drawing each through the driver came on top of that.
    most = 50.0 if sanitized(binary) else 10.0
    with xvfb() as env, temp_dir() as home:
        heavy_budget(build, home, scale)
        accept_terms(home)
        listing = os.path.join(home, "widgets.json")
        # The budget's own today, whose month holds the most.
        # No splash: its fade-out draws at full rate for its first seconds.
        e = base_env(env, home, {"QUENMRK_TEST_WIDGETS": listing, "QUENMRK_PAGE": "calendar", "QUENMRK_SPLASH": "0",
                                 "ASAN_OPTIONS": "detect_leaks=0:verify_asan_link_order=0",
                                 **pinned_clock("2026-06-15 10:00:00")})
        proc = subprocess.Popen([binary], env=e, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            up = wait_for(lambda: proc.poll() is None and listed(listing, "tb-month"), 300)
            check("the calendar is up", up, proc.poll())
            if not up:
                finish()
            # The start settles: the first frames, the projection's caches.
            check("frames go on", frames_later(listing, 30, 120), frames(listing))
            c0, f0, r0, t0 = process_cpu_seconds(proc.pid), frames(listing), thread_waits(proc.pid), time.monotonic()
            time.sleep(seconds)
            c1, f1, r1, t1 = process_cpu_seconds(proc.pid), frames(listing), thread_waits(proc.pid), time.monotonic()
            share = 100 * (c1 - c0) / (t1 - t0)
            rate = (f1 - f0) / (t1 - t0)
            waits = (r1 - r0) / max(1, f1 - f0)
            print(f"idle on the calendar at {scale}x for {t1 - t0:.0f} s: {share:.1f}% of a core, "
                  f"{rate:.1f} frames/s, the UI thread waited {waits:.1f} times a frame; "
                  f"load average {os.getloadavg()[0]:.1f}")
            check(f"idle costs at most {most:.0f}% of a core", share <= most, f"{share:.1f}%")
            # A loop that slept a few milliseconds at a time and looked again
            # woke about 15 times between two idle frames; one that waits on
            # the display wakes for the frame and little else.
            check("the UI thread rests between frames", waits <= 6, f"{waits:.1f} waits a frame")
            # 15 a second on a quiet machine; one loaded several times over
            # wakes the loop late (7 a second at a load of 30 on 8 cores), so
            # only a stop or a loop drawing flat out is a fault here.
            check("the window still redraws about every 66 ms", 3 <= rate <= 16, f"{rate:.1f} frames/s")

            from Xlib import display as xdisplay
            d = xdisplay.Display(env["DISPLAY"])
            found = []
            try:
                found = subprocess.run(["xdotool", "search", "--name", "^Quenmark$"], env=env, capture_output=True,
                                       text=True).stdout.split()
                check("the window is found", bool(found))
                if found:
                    wid = int(found[-1])
                    box, before = window_pixels(d, wid)
                    cover_and_uncover(d, box)
                    frames_later(listing, 5, 30)
                    _, after = window_pixels(d, wid)
                    differing = sum(1 for a, b in zip(before, after) if a != b) if before != after else 0
                    check("an uncovered window shows the calendar again", before == after,
                          f"{differing} bytes differ")
            finally:
                d.close()
            close_window(env, found[-1:])
            check("exits 0 when closed", wait_for(lambda: proc.poll() is not None, 120) and proc.returncode == 0,
                  proc.returncode)
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
    finish()


main()
