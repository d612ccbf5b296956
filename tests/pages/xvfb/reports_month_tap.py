"""The Reports page's month buttons against its From and To fields, today
pinned to 2025-03-12 (the page opens on March 2025). A click of xdotool
presses and releases at once, so the button and the fields take it in one
frame, as a touchpad tap does, and the buttons act before the fields are
drawn. A field that only holds the keyboard writes nothing back: the month
the button set stands, shown whole in both fields. A refused From is
dropped when a month button sets the range, and the exports act again. A
From typed and not left is taken before the button acts, as leaving the
field would: Next month steps from it, and the range is the one month its
title names."""
import sys

from _dialogs import TEXTS
from _pages import Running, check, finish, focused, temp_dir, type_into, wait_for, xvfb

REFUSAL = "Dates are written as YYYY-MM-DD"


def shown_range(p):
    """The month title and the two dates the last frame drew, once two
    frames have passed: a write-back shows from the frame after the click."""
    p.drew(2)
    drawn = p.texts()
    return [t for t in ("January 2025", "February 2025", "March 2025", "April 2025") if t in drawn], \
        [t for t in drawn if t.endswith(", 2025")]


def month_buttons(build, env):
    with temp_dir() as home:
        with Running(build, env, home, {"QUENMRK_PAGE": "reports", **TEXTS}) as p:
            check("the page opens on March 2025", p.wait_widget("rp-prev", 30) and p.shows("March 2025"))
            for field in ("datetextrp-from", "datetextrp-to"):
                p.click(field)
                check(f"{field} takes the keyboard", wait_for(lambda: focused(p.listing) == field, 10))
                p.click("rp-prev")
                month, dates = shown_range(p)
                check(f"{field} held, then Previous month: February whole",
                      month == ["February 2025"] and dates == ["Feb 1, 2025", "Feb 28, 2025"], (month, dates))
                p.click("rp-today")
                check(f"{field}: Today goes back to March", p.shows("Mar 31, 2025"))

            check("From takes a date that does not exist",
                  type_into(p.env, p.window, p.listing, "datetextrp-from", "Feb 30, 2025"))
            p.key("Return", at="datetextrp-from")
            check("the refusal shows", p.shows(REFUSAL))
            p.click("rp-next")
            month, dates = shown_range(p)
            check("Next month drops the refused text: April whole",
                  month == ["April 2025"] and dates == ["Apr 1, 2025", "Apr 30, 2025"], (month, dates))
            p.click("rp-pdf")
            check("the PDF export asks where to save", p.wait_widget("file-ok", 15))
            p.key("Escape")
            check("the dialog closes", wait_for(lambda: p.rect("file-ok") is None, 15))

            check("From takes 2025-01-15, without Enter",
                  type_into(p.env, p.window, p.listing, "datetextrp-from", "2025-01-15"))
            p.click("rp-next")
            month, dates = shown_range(p)
            check("Next month steps from the typed From: February whole",
                  month == ["February 2025"] and dates == ["Feb 1, 2025", "Feb 28, 2025"], (month, dates))
            status = p.close()
        check("the program ends with status 0", status == 0, p.stderr[-1500:])


def main():
    build = sys.argv[1]
    with xvfb("1400x900x24") as env:
        month_buttons(build, env)
    finish()


main()
