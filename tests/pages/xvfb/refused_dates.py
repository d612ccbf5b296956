"""A refused date holds its form's action, today pinned: the user types
"Feb 30, 2026" into a date field and at once clicks the form's button. The
refusal shows, the form stays open with the typed text still in the field,
and nothing is stored; once the date is mended the same button does its
work, and only the mended record is stored. The cases: the Add form's date,
a repeating transaction's end date, and the Move to date dialog over the
demonstration budget."""
import json
import os
import sys

from _dialogs import TEXTS, listing
from _pages import Running, check, config, finish, focused, temp_dir, type_into, wait_for, xvfb

BAD = "Feb 30, 2026"
REFUSAL = "Dates are written as YYYY-MM-DD"
DEMO_LINE = "2025-03-22"  # a one-off line of the demonstration budget


def saved(home):
    """data.json as last written, or an empty budget before the first save."""
    try:
        with open(os.path.join(config(home), "budgets", "local", "data.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def new_transaction(description, amount, value):
    """Fills the Add form's other fields; the record is found by its
    description and read with `value`."""
    def prepare(p, home):
        check(f"{description}: the description goes in", p.type(description, at="tx-desc"))
        check(f"{description}: the amount goes in", p.type(amount, at="tx-amount"))
        return lambda: [value(t) for t in saved(home).get("transactions", []) if t["description"] == description]
    return prepare


def move_demo_line(p, home):
    """Opens Move to date on the demonstration line; its moves are read back."""
    def tile():
        return next((w["id"] for w in p.widgets() if w["id"].startswith("tile-") and f"-{DEMO_LINE}#" in w["id"]),
                    None)
    check("the demonstration line is drawn", wait_for(lambda: tile() is not None, 15))
    line = tile()
    tx = int(line[len("tile-"):line.index(f"-{DEMO_LINE}#")])
    p.click(line, button=3)
    p.click("miMove to date\u2026")
    return lambda: [a.get("new_date") for a in saved(home).get("transaction_adjustments", [])
                    if a["transaction_id"] == tx and a.get("new_date")]


CASES = [
    # name, switches, prepare, field, mended text, button, a widget of the open form, success toast, stored after
    ("the Add form's date", {"QUENMRK_OPEN": "txform"},
     new_transaction("Dentist", "80", lambda t: t["start_date"]),
     "datetexttx-date", "2026-03-02", "tx-save", "tx-desc", "Transaction added", ["2026-03-02"]),
    ("a repeating transaction's end date", {"QUENMRK_OPEN": "txform-repeat"},
     new_transaction("Gym", "30", lambda t: (t.get("is_recurring"), t.get("end_date"))),
     "datetexttx-end", "2026-06-30", "tx-save", "tx-desc", "Transaction added", [(True, "2026-06-30")]),
    ("the Move to date dialog", {"QUENMRK_DEMO": "1"}, move_demo_line,
     "datetextmove-date", "2025-03-25", "move-ok", "datetextmove-date", None, ["2025-03-25"]),
]


def refused_date_holds_the_action(build, env, case):
    name, switches, prepare, field, mended, action, open_id, success, want = case
    with temp_dir() as home:
        with Running(build, env, home, {**switches, **TEXTS}) as p:
            stored = prepare(p, home)
            check(f"{name}: the form is open", p.wait_widget(open_id, 15))
            check(f"{name}: the field takes the typed text", type_into(p.env, p.window, p.listing, field, BAD))
            p.click(action)  # at once: the field lets go of the keyboard in the frame of the click
            check(f"{name}: the refusal shows", p.shows(REFUSAL))
            check(f"{name}: the form stays open", p.rect(open_id) is not None and p.rect(action) is not None)
            if success:
                check(f"{name}: no success is shown", not any(success in t for t in p.texts()), p.texts())
            check(f"{name}: nothing is stored", stored() == [], stored())

            p.click(field)
            kept = wait_for(lambda: focused(p.listing) == field
                            and listing(p).get("focusedTextBytes") == len(BAD.encode()), 10)
            check(f"{name}: the field still holds the typed text", kept, listing(p).get("focusedTextBytes"))
            check(f"{name}: the mended date goes in", type_into(p.env, p.window, p.listing, field, mended))
            p.click(action)
            check(f"{name}: the mended date closes the form", wait_for(lambda: p.rect(action) is None, 15))
            if success:
                check(f"{name}: success is shown", p.shows(success))
            check(f"{name}: only the mended record is stored", wait_for(lambda: stored() == want, 15), stored())
            status = p.close()
        check(f"{name}: the program ends with status 0", status == 0, p.stderr[-1500:])


def main():
    build = sys.argv[1]
    with xvfb("1400x900x24") as env:
        for case in CASES:
            refused_date_holds_the_action(build, env, case)
    finish()


main()
