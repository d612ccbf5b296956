"""The narrow calendar's month grid in a window too short for its weeks
(350 x 400 dp, at scales 1 and 2), in the real program over the
demonstration budget with today pinned, read from its widget list and the
texts and boxes each frame drew: with today focused and the pointer over
the next day, every box a day draws stays inside its cell, each day's
balance lies inside its cell, no other day's box covers it and no outline
crosses it."""
import sys

from _pages import Running, check, finish, temp_dir, xvfb
from _shell import listing

CASES = [("350x400", "1"), ("350x400", "2")]
TODAY, NEXT = "pcell-2025-03-12", "pcell-2025-03-13"
BALANCE_DP = 9.5
MONO_EM = 0.6  # the figures' face sets every glyph 0.6 em wide
SLACK = 0.75


def inside(a, b, slack=SLACK):
    return (a[0] >= b[0] - slack and a[1] >= b[1] - slack and a[0] + a[2] <= b[0] + b[2] + slack
            and a[1] + a[3] <= b[1] + b[3] + slack)


def crosses(a, b):
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    return w > SLACK and h > SLACK


def holds(rect, x, y):
    return rect[0] <= x < rect[0] + rect[2] and rect[1] <= y < rect[1] + rect[3]


def edges(box):
    """The parts of a box that hide what lies under them."""
    x, y, w, h = box["rect"]
    n = box["line"]
    if n <= 0:
        return [box["rect"]]
    return [[x, y, w, n], [x, y + h - n, w, n], [x, y, n, h], [x + w - n, y, n, h]]


def balance_ink(text, scale):
    """A balance's glyphs: centred in its box, the mono face's width."""
    x, y, w, h = text["rect"]
    ink = len(text["text"]) * MONO_EM * BALANCE_DP * scale
    return [x + (w - ink) / 2, y, ink, h]


def look(frame, name, scale):
    cells = {w["id"]: w["rect"] for w in frame.get("widgets", [])
             if w["id"].startswith("pcell-") and inside(w["rect"], w["clip"], 0.5)}
    check(f"{name}: today and the next day are in view", {TODAY, NEXT} <= set(cells), sorted(cells))

    def owner(rect):
        cx, cy = rect[0] + rect[2] / 2, rect[1] + rect[3] / 2
        return next((c for c, r in cells.items() if holds(r, cx, cy)), None)

    # A day draws its number and, under it, its balance.
    balances = {}
    for t in frame.get("texts", []):
        c = owner(t["rect"])
        if c and t["text"] != str(int(c[-2:])):
            balances.setdefault(c, []).append(t)
    check(f"{name}: each day in view shows one balance", all(len(balances.get(c, [])) == 1 for c in cells),
          sorted(c for c in cells if len(balances.get(c, [])) != 1))
    astray = [(c, t["text"], t["rect"]) for c, ts in balances.items() for t in ts if not inside(t["rect"], cells[c])]
    check(f"{name}: each balance lies inside its day", not astray, astray)

    # The boxes a day draws: no larger than a cell, centred in one.
    owned = []
    for b in frame.get("boxes", []):
        c = owner(b["rect"])
        if c and b["rect"][2] <= cells[c][2] + SLACK and b["rect"][3] <= cells[c][3] + SLACK:
            owned.append((c, b))
    check(f"{name}: the focused day and the one under the pointer draw boxes",
          {TODAY, NEXT} <= {c for c, _ in owned}, [c for c, _ in owned])
    out = [(c, b["rect"]) for c, b in owned if not inside(b["rect"], cells[c])]
    check(f"{name}: every box a day draws stays inside it", not out, out)
    covered = []
    for c, b in owned:
        for d, ts in balances.items():
            for t in ts:
                ink = balance_ink(t, scale)
                if (d != c or b["line"] > 0) and any(crosses(e, ink) for e in edges(b)):
                    covered.append((c, b["rect"], b["line"], d, t["text"]))
    check(f"{name}: no day's box covers another day's balance, no outline crosses one", not covered, covered)


def main():
    build = sys.argv[1]
    with xvfb() as env:
        for window, scale in CASES:
            name = f"{window} at {scale}"
            with temp_dir() as home:
                extra = {"QUENMRK_DEMO": "1", "QUENMRK_WINDOW": window, "QUENMRK_SCALE": scale,
                         "QUENMRK_VIEW": "month", "QUENMRK_TEST_TEXTS": "1"}
                with Running(build, env, home, extra) as p:
                    p.click(TODAY)
                    x, y, w, h = p.steady(NEXT)
                    p.move_to(int(x + w / 2), int(y + h / 2))
                    p.drew(2)
                    look(listing(p.listing) or {}, name, float(scale))
                    status = p.close()
                check(f"{name}: the run ends with status 0", status == 0, p.stderr[-1500:])
    finish()


main()
