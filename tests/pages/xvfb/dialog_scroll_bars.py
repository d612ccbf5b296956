"""A dialog's body shows a scroll bar only when its content is taller than
the body, at scales 1, 1.5 and 2, today pinned: the transaction form with
Repeat on and the "Edit Recurring Transaction" question fit their windows
and list no bar; a window too short for the form still gets one."""
import sys
from collections import defaultdict

from _pages import Running, check, finish, temp_dir, wait_for, xvfb

# Window sizes in dp (the program multiplies them by the scale): tall enough
# for the whole form.
SCALES = ("1", "1.5", "2")
ROOMY = "1000x720"


def bar_of(p, window):
    """The body's scroll bar of the named window, as the widget list gives
    it, once the window has settled (its first frame only measures)."""
    p.drew(4)
    return p.rect("scrollbarwin" + window)


def recurring_tile(p):
    """A line of the calendar whose transaction shows on more than one day."""
    days = defaultdict(list)
    for w in p.widgets():
        if w["id"].startswith("tile-"):
            # tile-<transaction id>-<YYYY-MM-DD>, then #<index>
            days[w["id"].split("#")[0][5:-11]].append(w["id"])
    return next((ids[0] for ids in days.values() if len(ids) > 1), None)


def repeat_form(build, env, scale):
    with temp_dir() as home:
        with Running(build, env, home, {"QUENMRK_OPEN": "txform-repeat", "QUENMRK_SCALE": scale,
                                        "QUENMRK_WINDOW": ROOMY}) as p:
            check(f"x{scale}: the form opens with Repeat on", p.wait_widget("tx-repeat", 30))
            check(f"x{scale}: the form with Repeat on shows no scroll bar", bar_of(p, "txform") is None)
            status = p.close()
        check(f"x{scale}: the program ends with status 0", status == 0, p.stderr[-1500:])


def scope_question(build, env, scale):
    with temp_dir() as home:
        with Running(build, env, home, {"QUENMRK_DEMO": "1", "QUENMRK_SCALE": scale,
                                        "QUENMRK_WINDOW": ROOMY}) as p:
            p.wait_widget("tb-add")
            tile = recurring_tile(p)
            if check(f"x{scale}: the calendar shows a repeating line", tile is not None):
                p.click(tile, double=True)
                check(f"x{scale}: a double click opens the form", p.wait_widget("tx-save", 15))
                p.click("tx-save")
                check(f"x{scale}: Save asks which occurrences", p.wait_widget("tx-scope-all", 15))
                check(f"x{scale}: the question shows no scroll bar", bar_of(p, "tx-scope") is None)
                p.click("tx-scope-cancel")
            status = p.close()
        check(f"x{scale}: the program ends with status 0", status == 0, p.stderr[-1500:])


def short_window(build, env):
    """The form's content does not fit a window 460 dp tall: the bar is due."""
    with temp_dir() as home:
        with Running(build, env, home, {"QUENMRK_OPEN": "txform-repeat", "QUENMRK_WINDOW": "1000x460"}) as p:
            check("short window: the form opens", p.wait_widget("tx-repeat", 30))
            check("short window: the form scrolls", wait_for(lambda: p.rect("scrollbarwintxform") is not None, 15))
            status = p.close()
        check("short window: the program ends with status 0", status == 0, p.stderr[-1500:])


def main():
    build = sys.argv[1]
    with xvfb("2100x1500x24") as env:
        for scale in SCALES:
            repeat_form(build, env, scale)
            scope_question(build, env, scale)
        short_window(build, env)
    finish()


main()
