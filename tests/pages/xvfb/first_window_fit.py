"""The first window at 200 % on a 1600 x 1000 screen with no window manager
to maximise it: the saved 1280 x 820 would be 2560 x 1640 pixels, so the
window must open no larger than the screen, or than the work area a window
manager names on the root (_NET_WORKAREA), and inside it, with the header's
controls (Add, the search field, the view switch, the avatar) on screen,
read from the real program's widget list. The settings keep the saved size.
The screen with the program open is compared with its reviewed copy in
tests/golden/first_window (QM_UPDATE_GOLDEN=1 or --update rewrites it; look
at it before keeping it)."""
import json
import os
import subprocess
import sys

from _pages import ReviewedShots, Running, check, config, finish, scaled, temp_dir, xvfb

SCREEN = (1600, 1000)
CONTROLS = ["tb-add", "tb-search", "tb-view#0", "tb-view#1", "tb-view#2", "nav-avatar"]
# name: the work area set on the root (x, y, width, height) or None, the
# QUENMRK_WINDOW asked for ("" for the saved size, maximised), the room the
# window must fill and keep its controls in, and whether the screen is kept
# as a reviewed copy.
CASES = [
    ("screen", None, "", (0, 0) + SCREEN, True),
    ("work area", (100, 40, 1400, 900), "", (100, 40, 1400, 900), False),
    ("asked size past the screen", None, "1000x700", (0, 0) + SCREEN, False),
]
SHOT = "scale-200-1600x1000"
# Pixels that may differ from the reviewed copy (anti-aliasing on another
# Mesa build), out of 1.6 million.
TOLERANCE = 1500


def geometry(p):
    """The window's position and size on the screen, as the server has them."""
    out = subprocess.run(["xwininfo", "-id", p.window], env=p.env, capture_output=True, text=True,
                         timeout=scaled(30)).stdout
    field = {k.strip(): v.strip() for k, _, v in (line.partition(":") for line in out.splitlines()) if v}
    return tuple(int(field[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def inside(rect, room):
    x, y, w, h = rect
    rx, ry, rw, rh = room
    return rx <= x and ry <= y and x + w <= rx + rw and y + h <= ry + rh


def saved_size(home):
    with open(os.path.join(config(home), "settings.json")) as f:
        settings = json.load(f)
    return settings.get("windowW"), settings.get("windowH")


def one_case(build, env, shots, name, work_area, asked, room, keep):
    if work_area:
        subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                        ",".join(map(str, work_area))], env=env, check=True, timeout=scaled(30))
    with temp_dir() as home:
        with Running(build, env, home, {"QUENMRK_DEMO": "1", "QUENMRK_SCALE": "2", "QUENMRK_WINDOW": asked}) as p:
            placed = geometry(p)
            # Each case asks for more than the room: the window takes all of it.
            check(f"{name}: the window takes the room {room}", placed == room, placed)
            ox, oy = placed[:2]
            for wid in CONTROLS:
                x, y, w, h = p.steady(wid)
                on_screen = (ox + x, oy + y, w, h)
                check(f"{name}: {wid} lies within {room}", inside(on_screen, room), on_screen)
            if keep:
                p.drew(3)
                r = subprocess.run(["import", "-window", "root", shots.path(SHOT)], env=env, capture_output=True,
                                   text=True, timeout=scaled(60))
                shots.took(SHOT, r, SCREEN)
        check(f"{name}: the program ends normally", p.returncode == 0, p.stderr[-2000:])
        check(f"{name}: the saved size stays 1280 x 820", saved_size(home) == (1280, 820), saved_size(home))


def main():
    build, source = sys.argv[1], sys.argv[2]
    update = "--update" in sys.argv or bool(os.environ.get("QM_UPDATE_GOLDEN"))
    shots = ReviewedShots(build, source, "first_window", TOLERANCE, update)
    for case in CASES:
        with xvfb("%dx%dx24" % SCREEN) as env:
            one_case(build, env, shots, *case)
    shots.finish()
    finish()


main()
