"""Records this version refuses, under Xvfb against the functional test
service. One the service keeps (a start date of 0000-00-00, as an older
version uploaded it) stops every snapshot: the header shows a sync problem,
and the edit that sync carried is taken once, never sent again. One in the
budget kept on this device (a 30 February, from a hand edit) is held back
when that budget is merged through its prompt: a message names it, the
rest reaches the service, and the account stays in step."""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "app", "xvfb"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "oracles"))
from _shell import check, config, shows, temp_dir, wait_for  # noqa: E402
from _account import run  # noqa: E402
from sync_devices import EMAIL, PASSWORD, Device  # noqa: E402
from welcome_flows import Program, first_start  # noqa: E402

WINDOW = {"QUENMRK_WINDOW": "1200x800", "QUENMRK_TEST_TEXTS": "1"}


def descriptions(svc, uid):
    return sorted(t["description"] for t in svc.control("budget", user_id=uid)["budget"]["transactions"])


def refused_snapshot(build, env, svc, shots):
    uid = svc.control("user", email=EMAIL, password=PASSWORD, verified=True)["id"]
    with temp_dir() as home:
        device = Device(build, env, svc, uid, home)
        ok, _ = device.sync_run(sign_in=True)
        check("signs in and syncs", ok)
        kept = svc.control("budget", user_id=uid)["budget"]["transactions"]
        broken = {"id": 9100, "start_date": "0000-00-00", "amount": -5.0, "description": "Broken",
                  "account": "Checking"}
        svc.control("budget", user_id=uid, set={"transactions": kept + [broken]})
        etag = device.data()["meta"]["etag"]
        device.store(("add", "Lunch", -12))
        for start in (1, 2):
            calls = len(svc.requests("sync"))
            p = Program(build, env, home, {**svc.client_env(), **WINDOW})
            try:
                answered = wait_for(lambda: len(svc.requests("sync")) > calls and device.journal() == [], 60)
                check(f"start {start}: the sync's edit is acknowledged, the journal empty", answered)
                check(f"start {start}: the header shows the sync problem", shows(p.listing, "Sync problem", 30))
            finally:
                p.close()
            check(f"start {start}: Lunch is on the service once", descriptions(svc, uid).count("Lunch") == 1,
                  descriptions(svc, uid))
            data = device.data()
            check(f"start {start}: the budget and its etag stay",
                  data["meta"]["etag"] == etag and all(t["id"] != 9100 for t in data["transactions"]))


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
