"""Resting the pointer on a transaction line of the month and week grids
shows the line's own tooltip (its name or amount, then the amount, category
and account), although the day's tile around it takes the pointer too; and
the header's balance, clicked, keeps its tip off the month's figures it
opened while the pointer stays. Read from the tooltip the program lists each
frame (QUENMRK_TEST_WIDGETS)."""
import sys

from _pages import Running, check, finish, temp_dir, wait_for, xvfb
from _shell import listing

# Lines per view: enough to meet lines of different days and positions in a
# tile, few enough to keep the run short under the sanitizers.
LINES_PER_VIEW = 4
BALANCE_TIP = "Today's balance; click for this month's figures"


def tooltip(p):
    return (listing(p.listing) or {}).get("tooltip", "")


def rest_on(p, wid):
    x, y, w, h = p.steady(wid)
    p.move_to(int(x + w / 2), int(y + h / 2))
    return x, y, w, h


def texts_inside(p, rect):
    x, y, w, h = rect
    inside = []
    for t in (listing(p.listing) or {}).get("texts", []):
        tx, ty, tw, th = t["rect"]
        if tx >= x - 0.5 and ty >= y - 0.5 and tx + tw <= x + w + 0.5 and ty + th <= y + h + 0.5 and t["text"]:
            inside.append(t["text"].rstrip("\u2026"))
    return inside


def visible_lines(p):
    seen = []
    for w in p.widgets():
        clip = w.get("clip", w["rect"])
        if w["id"].startswith("tile-") and clip[2] > 0 and clip[3] > 0 and w["id"] not in seen:
            seen.append(w["id"])
    return seen


def lines(build, env, view):
    with temp_dir() as home:
        with Running(build, env, home, {"QUENMRK_DEMO": "1", "QUENMRK_VIEW": view, "QUENMRK_TEST_TEXTS": "1"}) as p:
            check(f"{view}: lines are drawn", wait_for(lambda: visible_lines(p), 60), [w["id"] for w in p.widgets()])
            ids = visible_lines(p)
            # Spread over the view rather than the first tile's lines only.
            step = max(1, len(ids) // LINES_PER_VIEW)
            for wid in ids[::step][:LINES_PER_VIEW]:
                rect = rest_on(p, wid)
                shown = wait_for(lambda: "Amount: " in tooltip(p), 15)
                tip = tooltip(p)
                drawn = texts_inside(p, rect)
                check(f"{view}: resting on {wid} shows its tip", shown, tip or "no tooltip")
                check(f"{view}: the tip of {wid} names what the line shows",
                      any(text and text in tip for text in drawn), (tip, drawn))
                p.move_to(2, 400)
                wait_for(lambda: tooltip(p) == "", 15)
            status = p.close()
        check(f"{view}: the program ends with status 0", status == 0, p.stderr[-1500:])


def balance(build, env):
    with temp_dir() as home:
        with Running(build, env, home, {"QUENMRK_DEMO": "1", "QUENMRK_VIEW": "month"}) as p:
            rest_on(p, "nav-balance")
            check("balance: resting on it shows its tip", wait_for(lambda: tooltip(p) == BALANCE_TIP, 15),
                  tooltip(p) or "no tooltip")
            p.click("nav-balance")
            check("balance: its click opens the month's figures", p.wait_widget("bal-next"), "no bal-next")
            # The tip's delay has long passed: were it to show, these frames would draw it.
            p.drew(10)
            check("balance: no tip over the figures while the pointer stays",
                  tooltip(p) == "" and p.rect("bal-next") is not None, tooltip(p))
            status = p.close()
        check("balance: the program ends with status 0", status == 0, p.stderr[-1500:])


def main():
    build = sys.argv[1]
    with xvfb() as env:
        for view in ("month", "week"):
            lines(build, env, view)
        balance(build, env)
    finish()


main()
