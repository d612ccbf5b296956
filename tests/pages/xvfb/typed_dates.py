"""A date field takes back the form it shows, today pinned: in the new
transaction form the date reads "Mar 12, 2025"; the user selects its text,
types "Dec 15, 2026" over it and moves on, and the field shows that date with
no refusal; the saved transaction starts on 2026-12-15."""
import sys

from _dialogs import TEXTS
from _pages import Running, check, data, finish, temp_dir, type_into, wait_for, xvfb

FIELD = "datetexttx-date"


def typed_shown_form(build, env):
    with temp_dir() as home:
        with Running(build, env, home, {"QUENMRK_DEMO": "1", "QUENMRK_OPEN": "txform", **TEXTS}) as p:
            check("the form opens showing today's date", p.wait_widget("tx-desc", 30) and p.shows("Mar 12, 2025"))
            check("the date field takes the typed text", type_into(p.env, p.window, p.listing, FIELD, "Dec 15, 2026"))
            p.key("Tab", at=FIELD)
            # A refusal is a toast, drawn from the frame the text was taken in
            # on: the frames after the key show it.
            check("no refusal is shown", not any("Dates are written as" in t for t in p.texts()))
            check("the field shows the typed date", p.shows("Dec 15, 2026"))
            p.type("Dentist", at="tx-desc")
            p.type("80", at="tx-amount")
            p.click("tx-save")
            check("the form closes on Save", wait_for(lambda: p.rect("tx-desc") is None, 15))
            status = p.close()
        check("the program ends with status 0", status == 0, p.stderr[-1500:])
        saved = [t for t in data(home)["transactions"] if t["description"] == "Dentist"]
        check("data.json holds the transaction on the typed date",
              len(saved) == 1 and saved[0]["start_date"] == "2026-12-15", saved)


def main():
    build = sys.argv[1]
    with xvfb("1400x900x24") as env:
        typed_shown_form(build, env)
    finish()


main()
