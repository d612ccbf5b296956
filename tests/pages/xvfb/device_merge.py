"""Merging the budget kept on this device into the account's, in the real
program signed in with today pinned, driven by widget id: the prompt's
"Merge into my account" is clicked over a device budget that adjusts each
of its occurrences several times. The window goes on drawing frames while
the merge and its save are under way (counted while the device budget's
folder is still there), the prompt says what is going on, and at the end
the account's data.json holds every merged transaction with one adjustment
per occurrence, and the device budget's folder is gone. Ended by SIGTERM
while "Merging into your account…" shows, the program exits 0, and the
next start either finds the merge finished or offers it again, which then
merges every transaction once."""
import json
import os
import signal
import sys

from _pages import Running, check, config, data, finish, temp_dir, wait_for, xvfb

USER = "42"
TRANSACTIONS = 16000
REPEATS = 3


def write_device_budget(home):
    folder = os.path.join(config(home), "budgets", "local")
    os.makedirs(folder)
    transactions, adjustments = [], []
    for i in range(1, TRANSACTIONS + 1):
        day = f"2025-{(i % 12) + 1:02d}-{(i % 28) + 1:02d}"
        transactions.append({"id": i, "start_date": day, "amount": -float(i % 90 + 1),
                             "description": f"Planned {i}", "account": "Checking"})
        for k in range(REPEATS):
            adjustments.append({"id": len(adjustments) + 1, "transaction_id": i, "original_date": day,
                                "new_date": day, "amount": float(k + 1), "has_amount": True})
    with open(os.path.join(folder, "data.json"), "w") as f:
        json.dump({"accounts": [{"id": 1, "name": "Checking"}], "transactions": transactions,
                   "transaction_adjustments": adjustments}, f)
    return folder


def signed_in_home(home):
    os.makedirs(config(home))
    with open(os.path.join(config(home), "session.json"), "w") as f:
        json.dump({"email": "a@example.com", "token": "t", "user_id": int(USER)}, f)
    return write_device_budget(home)


def planned(home):
    try:
        saved = data(home, USER)
    except OSError:
        return 0
    return sum(1 for t in saved["transactions"] if t["description"].startswith("Planned "))


def merge_while_drawing(build, env):
    with temp_dir() as home:
        local = signed_in_home(home)
        with Running(build, env, home, {"QUENMRK_OPEN": "merge", "QUENMRK_TEST_TEXTS": "1"}) as p:
            p.wait_widget("ma-merge", 60)
            seen, said = set(), set()

            def merged():
                if os.path.exists(local):
                    seen.add(p.frames())
                    said.update(p.texts())
                    return False
                return True

            p.click("ma-merge")
            done = wait_for(merged, 120)
            closed = wait_for(lambda: p.widgets() and p.rect("ma-later") is None, 30)
            status = p.close()
        check("the program ends with status 0", status == 0, p.stderr[-1500:])
        check("the merge ends with the device budget's folder removed", done)
        seen.discard(None)
        check("frames go on being drawn while the merge runs", len(seen) >= 3, sorted(seen))
        check("the prompt says the merge is under way",
              any(t.startswith("Merging into your account") or t.startswith("Saving the merged budget")
                  for t in said), sorted(said)[:20])
        check("the prompt closes once merged", closed)
        saved = data(home, USER)
        planned = [t for t in saved["transactions"] if t["description"].startswith("Planned ")]
        check("data.json holds every merged transaction", len(planned) == TRANSACTIONS, len(planned))
        check("and one adjustment per occurrence, with its last values",
              len(saved["transaction_adjustments"]) == TRANSACTIONS
              and all(a["amount"] == REPEATS for a in saved["transaction_adjustments"]),
              len(saved["transaction_adjustments"]))


def quit_while_merging(build, env):
    with temp_dir() as home:
        local = signed_in_home(home)
        with Running(build, env, home, {"QUENMRK_OPEN": "merge", "QUENMRK_TEST_TEXTS": "1"}) as p:
            p.wait_widget("ma-merge", 60)
            p.click("ma-merge")
            merging = wait_for(lambda: any(t.startswith("Merging into your account") for t in p.texts()), 60)
            status = p.close(signal.SIGTERM)
        check("the prompt said the merge was under way", merging)
        check("a quit while merging ends with status 0", status == 0, p.stderr[-1500:])
        finished = not os.path.exists(local)
        check("the merge is finished or not begun at all: " + ("finished" if finished else "left"),
              planned(home) == (TRANSACTIONS if finished else 0), planned(home))
        if finished:
            return
        with Running(build, env, home, {"QUENMRK_TEST_TEXTS": "1"}) as p:
            offered = p.wait_widget("ma-merge", 60)
            check("the next start offers the merge again", offered)
            if offered:
                p.click("ma-merge")
                check("which ends with the device budget's folder removed",
                      wait_for(lambda: not os.path.exists(local), 120))
            status = p.close()
        check("the program ends with status 0", status == 0, p.stderr[-1500:])
        check("every transaction is merged once", planned(home) == TRANSACTIONS, planned(home))


def main():
    build = sys.argv[1]
    with xvfb() as env:
        merge_while_drawing(build, env)
        quit_while_merging(build, env)
    finish()


main()
