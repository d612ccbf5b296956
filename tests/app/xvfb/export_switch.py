"""The headless export switch as a user's script meets it: the OFX
statement of a pinned today runs to the last day of the month three months
on (read back with python3-ofxparse), and an export started while another
copy of the program holds the configuration folder fails as an export,
with one line on stderr, status 1 and no file; so does a value that names
no file or a kind no export writes, before any window opens."""
import datetime
import json
import os
import signal
import subprocess
import sys

from _shell import base_env, check, config, finish, pinned_clock, program, run, temp_dir, tree_stamps, wait_for, xvfb

TODAY = "2026-12-11 10:00:00"
FIRST, LAST = datetime.date(2026, 12, 1), datetime.date(2027, 3, 31)


def tx(i, date, amount, desc, **more):
    t = {"id": i, "start_date": date, "amount": amount, "description": desc, "category": "", "account": "Checking"}
    t.update(more)
    return t


# Late-March occurrences of two series, one on the range's last day, one the
# day after it, and one just before its first day.
BUDGET = {
    "accounts": [{"id": 1, "name": "Checking"}],
    "transactions": [
        tx(1, "2026-12-04", -80, "Groceries", is_recurring=True, recurring_period="nth_1_weeks"),
        tx(2, "2026-10-28", -900, "Rent", is_recurring=True, recurring_period="nth_1_months"),
        tx(3, "2027-03-31", -15, "Last day"),
        tx(4, "2027-04-01", -15, "Day after"),
        tx(5, "2026-11-30", -15, "Day before"),
    ],
}


def expected():
    days = []
    d = datetime.date(2026, 12, 4)
    while d <= LAST:
        days.append((d, "Groceries"))
        d += datetime.timedelta(weeks=1)
    days += [(datetime.date(y, m, 28), "Rent") for y, m in ((2026, 12), (2027, 1), (2027, 2), (2027, 3))]
    days.append((LAST, "Last day"))
    return sorted(days)


def read_ofx(path):
    """The statement's range and entries as python3-ofxparse reads them."""
    script = ("import json, ofxparse, sys\n"
              "s = ofxparse.OfxParser.parse(open(sys.argv[1], 'rb')).account.statement\n"
              "print(json.dumps({'start': s.start_date.date().isoformat(), 'end': s.end_date.date().isoformat(),\n"
              "                  'entries': [[t.date.date().isoformat(), t.payee] for t in s.transactions]}))\n")
    r = subprocess.run(["/usr/bin/python3", "-c", script, path], capture_output=True, text=True, timeout=60)
    return json.loads(r.stdout) if r.returncode == 0 else {"error": r.stderr[-800:]}


def ofx_range(build, env):
    with temp_dir() as home:
        folder = os.path.join(config(home), "budgets", "local")
        os.makedirs(folder)
        with open(os.path.join(folder, "data.json"), "w") as f:
            json.dump(BUDGET, f)
        out = os.path.join(home, "plan.ofx")
        r = run(build, env, home, dict(pinned_clock(TODAY), QUENMRK_EXPORT="ofx:" + out,
                                       ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0"))
        if not check("the OFX export exits 0 with the file", r.returncode == 0 and os.path.isfile(out), r.stderr):
            return
        got = read_ofx(out)
        check("DTSTART and DTEND are the 1st of this month and the last day three months on",
              (got.get("start"), got.get("end")) == (FIRST.isoformat(), LAST.isoformat()), got)
        want = [[d.isoformat(), name] for d, name in expected()]
        entries = sorted(got.get("entries", []))
        check("every occurrence up to March 31 is listed, none after", entries == want, (entries, want))
        check("the last occurrence is March 31", entries[-1:] == [[LAST.isoformat(), "Last day"]], entries[-3:])


def beside_running_copy(build, env):
    with temp_dir() as home:
        listing = os.path.join(home, "widgets.json")
        first = subprocess.Popen([program(build)], env=base_env(env, home, {"QUENMRK_TEST_WIDGETS": listing}),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            check("the first copy draws", wait_for(lambda: os.path.exists(listing)))
            # Its start-up writes end before the export is watched for writes.
            looks = []
            wait_for(lambda: looks.append(tree_stamps(config(home))) or looks[-2:] == [looks[-1]] * 2, 30, 0.5)
            before = tree_stamps(config(home))
            out = os.path.join(home, "plan.ics")
            r = run(build, env, home, {"QUENMRK_EXPORT": "ics:" + out})
            lines = [line for line in r.stderr.splitlines() if line.strip()]
            want = f"Quenmark: export failed: another copy of the program is using {config(home)}"
            check("the export exits 1", r.returncode == 1, (r.returncode, r.stderr))
            check("with one line saying the export failed and why", lines == [want], lines)
            after = tree_stamps(config(home))
            changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
            check("and writes nothing", not os.path.exists(out) and not changed, changed)
        finally:
            first.send_signal(signal.SIGKILL)
            first.wait()


def malformed(build, env):
    """A value without a file, or with a kind no export writes, is refused at
    once: one line, status 1, no window waiting for a person and nothing
    written."""
    no_file = "write KIND:FILE, as in pdf:report.pdf"
    no_kind = "write pdf, xlsx, ofx or ics before the colon"
    for value, why in (("pdf", "names no file: " + no_file), ("pdf:", "names no file: " + no_file),
                       ("csv:out.csv", "names no kind of export: " + no_kind)):
        with temp_dir() as home:
            try:
                r = run(build, env, home, {"QUENMRK_EXPORT": value}, timeout=30)
            except subprocess.TimeoutExpired:
                check(f"QUENMRK_EXPORT={value} ends by itself", False, "still running after 30 s")
                continue
            lines = [line for line in r.stderr.splitlines() if line.strip()]
            want = f'Quenmark: export failed: QUENMRK_EXPORT "{value}" {why}'
            check(f"QUENMRK_EXPORT={value} exits 1", r.returncode == 1, (r.returncode, r.stderr[-500:]))
            check(f"QUENMRK_EXPORT={value} says why in one line", lines == [want], lines)
            check(f"QUENMRK_EXPORT={value} writes nothing", not os.path.exists(config(home)), os.listdir(home))


def main():
    build = sys.argv[1]
    with xvfb() as env:
        malformed(build, env)
        ofx_range(build, env)
        beside_running_copy(build, env)
    finish()


main()
