"""Records this version refuses, under Xvfb against the functional test
service. One the service keeps (a 30 February, as another client stored
it) is kept out and named by its description: a new device gets every
other record, another device's edit still comes in, and the header shows
no sync problem. One in the budget kept on this device (a 30 February, from
a hand edit) is held back when that budget is merged through its prompt: a
message names it, the rest reaches the service, and the account stays in
step."""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "xvfb"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "oracles"))
from _shell import check, config, drawn_texts, shows, temp_dir, wait_for  # noqa: E402
from _account import run  # noqa: E402
from sync_devices import EMAIL, PASSWORD, Device  # noqa: E402
from welcome_flows import Program, first_start  # noqa: E402

WINDOW = {"QUENMRK_WINDOW": "1200x800", "QUENMRK_TEST_TEXTS": "1"}


def descriptions(svc, uid):
    return sorted(t["description"] for t in svc.control("budget", user_id=uid)["budget"]["transactions"])


def refused_snapshot(build, env, svc, shots):
    uid = svc.control("user", email=EMAIL, password=PASSWORD, verified=True)["id"]
    with temp_dir() as first_home, temp_dir() as new_home:
        first = Device(build, env, svc, uid, first_home)
        ok, _ = first.sync_run(sign_in=True)
        check("the first device signs in and syncs", ok)
        first.store(("add", "Rent", -900), ("add", "Gym", -40))
        ok, _ = first.sync_run()
        kept = svc.control("budget", user_id=uid)["budget"]["transactions"]
        check("the first device's records reach the service",
              ok and sorted(t["description"] for t in kept) == ["Gym", "Rent"], kept)
        odd = {"id": 9100, "start_date": "2025-02-30", "amount": -5.0, "description": "Odd one",
               "account": "Checking"}
        svc.control("budget", user_id=uid, set={"transactions": kept + [odd]})

        new = Device(build, env, svc, uid, new_home)
        ok, _ = new.sync_run(sign_in=True)
        check("a new device signs in and ends in step with the service", ok)
        got = sorted(t["description"] for t in new.data()["transactions"])
        check("the new device has every record but the one kept out",
              got == sorted(t["description"] for t in kept), got)
        new.store(("add", "From the new device", -7))
        ok, _ = new.sync_run()
        check("the new device's edit reaches the service",
              ok and descriptions(svc, uid).count("From the new device") == 1, descriptions(svc, uid))

        p = Program(build, env, first_home, {**svc.client_env(), **WINDOW})
        try:
            check("the first device names the record kept out by its description, and why",
                  shows(p.listing, 'Kept out of the budget as this version cannot read them: "Odd one" (its start '
                        'date is not a real date).', 60))
            check("the other device's edit comes in", wait_for(
                lambda: any(t["description"] == "From the new device" for t in first.data()["transactions"]), 60))
            check("the first device ends in step", wait_for(first.in_step, 60))
            check("the header shows it synced", shows(p.listing, "Synced", 30))
            check("no sync problem is shown",
                  not any("Sync problem" in t["text"] for t in drawn_texts(p.listing)))
        finally:
            p.close()
        data = first.data()
        check("the record kept out is not in the first device's budget",
              all(t["id"] != 9100 for t in data["transactions"]))


def merged_with_a_refused_record(build, env, svc, shots):
    email = "dee@example.test"
    uid = svc.control("user", email=email, password=PASSWORD, verified=True)["id"]
    with temp_dir() as home:
        first_start(build, env, home, svc)
        local = os.path.join(config(home), "budgets", "local", "data.json")
        with open(local) as f:
            data = json.load(f)
        account = data["accounts"][0]["name"]
        data["transactions"] += [
            {"id": -500, "start_date": "2025-02-30", "amount": -1250.0, "description": "Rent", "account": account},
            {"id": -501, "start_date": "2026-01-05", "amount": -40.0, "description": "Gym", "account": account}]
        with open(local, "w") as f:
            json.dump(data, f)
        device = Device(build, env, svc, uid, home)
        p = Program(build, env, home, {**svc.client_env(), **WINDOW, "QUENMRK_TEST_AUTH": "login",
                                       "QUENMRK_TEST_EMAIL": email, "QUENMRK_TEST_PASSWORD": PASSWORD})
        try:
            check("the merge prompt shows", p.wait("ma-merge", 60))
            check("merge clicked", p.click("ma-merge"))
            check("a message names the record held back and why",
                  shows(p.listing, 'Kept on this device, not merged: "Rent" (its start date is not a real date).', 30))
            check("the account is in step with the service", wait_for(device.in_step, 60))
        finally:
            p.close()
        theirs = descriptions(svc, uid)
        check("Gym reached the service, Rent did not", "Gym" in theirs and "Rent" not in theirs, theirs)
        with open(local) as f:
            left = [t["description"] for t in json.load(f)["transactions"]]
        check("the device budget keeps Rent alone", left == ["Rent"], left)


def main():
    run([("refused_snapshot", refused_snapshot), ("merged_with_a_refused_record", merged_with_a_refused_record)])


if __name__ == "__main__":
    main()
