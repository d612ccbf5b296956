"""The header's brand in the real program on the reports page, today pinned,
read from its widget list and the texts each frame drew: at window sizes and
scales where the tabs show, the tagline under the program's name is drawn
whole and clear of the Calendar tab, whose hover box would otherwise cover
its end."""
import sys

from _pages import Running, check, finish, temp_dir, wait_for, xvfb
from _shell import listing

TAGLINE = "Plan \u00b7 Track \u00b7 Forecast"
# window in dp (the program multiplies it by the scale), scale; wide enough
# for the tabs at each.
CASES = [("1280x820", "1"), ("853x547", "1.5"), ("960x660", "2")]


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def tagline_rect(p):
    found = [t["rect"] for t in (listing(p.listing) or {}).get("texts", []) if t["text"] == TAGLINE]
    return found[-1] if found else None


def main():
    build = sys.argv[1]
    with xvfb("2000x1400x24") as env:
        for window, scale in CASES:
            name = f"{window} at {scale}"
            with temp_dir() as home:
                extra = {"QUENMRK_DEMO": "1", "QUENMRK_PAGE": "reports", "QUENMRK_WINDOW": window,
                         "QUENMRK_SCALE": scale, "QUENMRK_TEST_TEXTS": "1"}
                with Running(build, env, home, extra) as p:
                    tab = p.steady("nav-Calendar")
                    # Texts are listed per frame: a move of the pointer draws one.
                    p.move_to(int(tab[0] + tab[2] / 2), int(tab[1] + tab[3] / 2))
                    wait_for(lambda: tagline_rect(p) is not None, 10)
                    line = tagline_rect(p)
                    check(f"{name}: the tagline is drawn whole", line is not None)
                    if line is not None:
                        check(f"{name}: the Calendar tab stays clear of the tagline", not overlap(line, tab),
                              f"tagline {line} tab {tab}")
                    status = p.close()
                check(f"{name}: the run ends with status 0", status == 0, p.stderr[-1500:])
    finish()


main()
