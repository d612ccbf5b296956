"""The search page searches when asked, in the real program with the
demonstration budget, today pinned: once "rent" has found its rows, another
text typed and left with Tab leaves them standing while frames go by, and
only Search, Enter or Clear runs the search again."""
import re
import sys

from _pages import Running, check, finish, temp_dir, type_into, wait_for, xvfb

QUERY = "sp-query"


def rows(p):
    return {w["id"] for w in p.widgets() if w["id"].startswith("sp-row#")}


def count(p):
    """The results' count line ("12 transactions ..."), 0 when none shows."""
    for text in p.texts():
        m = re.match(r"(\d+) transactions?\b", text)
        if m:
            return int(m.group(1))
    return 0


def frames_go_by(p, count):
    # Frames come at least every 66 ms while the page is idle.
    start = p.frames()
    return wait_for(lambda: (p.frames() or 0) >= (start or 0) + count, 15)


def asked_only(build, env):
    with temp_dir() as home:
        with Running(build, env, home, {"QUENMRK_DEMO": "1", "QUENMRK_PAGE": "search", "QUENMRK_TEST_TEXTS": "1"}) as p:
            check("the search page is up", p.wait_widget(QUERY, 30))
            # The first visit searches the empty form: every transaction.
            check("the first visit lists rows", wait_for(lambda: rows(p) and count(p), 10))
            everything = count(p)
            check("the query takes \"rent\"", type_into(p.env, p.window, p.listing, QUERY, "rent"))
            p.key("Return", at=QUERY)
            check("Enter finds fewer rows", wait_for(lambda: 0 < count(p) < everything, 10), (count(p), everything))
            found = count(p)

            # Tab takes the typed text into the form, as a click elsewhere
            # would; the search still waits to be asked.
            check("the query takes a text nothing matches", type_into(p.env, p.window, p.listing, QUERY, "zzzz"))
            p.key("Tab", at=QUERY)
            check("the query gives up the keyboard", wait_for(lambda: p.focused() != QUERY, 10), p.focused())
            check("frames are drawn after the typing", frames_go_by(p, 12))
            check("the rows stand until the search is asked for", rows(p) and count(p) == found, count(p))

            p.click("sp-go")
            check("Search runs the typed text", wait_for(lambda: not rows(p) and not count(p), 10), count(p))

            check("the query takes \"rent\" again", type_into(p.env, p.window, p.listing, QUERY, "rent"))
            p.key("Tab", at=QUERY)
            check("frames are drawn after the second typing", frames_go_by(p, 12))
            check("no rows until asked", not rows(p), count(p))
            p.click("sp-go")
            check("Search runs it", wait_for(lambda: count(p) == found, 10), count(p))

            check("the query takes a text nothing matches once more",
                  type_into(p.env, p.window, p.listing, QUERY, "zzzz"))
            p.key("Return", at=QUERY)
            check("Enter runs it", wait_for(lambda: not count(p), 10), count(p))

            p.click("sp-clear")
            check("Clear runs the emptied form", wait_for(lambda: count(p) == everything, 10), (count(p), everything))
            status = p.close()
        check("the program ends with status 0", status == 0, p.stderr[-1500:])


def main():
    build = sys.argv[1]
    with xvfb() as env:
        asked_only(build, env)
    finish()


main()
