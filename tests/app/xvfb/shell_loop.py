"""The running program: screenshots and frame counts, window sizes, injected
clicks reaching a stand-in page, a click by widget id, the splash dropping
presses, headless exports, and a crash report after a fatal signal."""
import json
import os
import signal
import subprocess
import sys
import time

from _shell import base_env, check, config, finish, program, run, temp_dir, wait_for, widgets, xvfb


def stub_lines(stderr, kind):
    out = []
    for line in stderr.splitlines():
        parts = line.split()
        if len(parts) == 5 and parts[0] == "stub:" and parts[1] == kind:
            x, y = parts[2].split(",")
            out.append((float(x), float(y), int(parts[4])))
    return out


def shots_and_frames(build, env):
    with temp_dir() as home:
        shot = os.path.join(home, "shot.png")
        r = run(build, env, home, {"QUENMRK_SHOT": shot, "QUENMRK_WINDOW": "700x500"})
        size = subprocess.run(["identify", "-format", "%wx%h", shot], capture_output=True, text=True).stdout
        check("QUENMRK_SHOT writes a PNG of the window's size", r.returncode == 0 and size == "700x500",
              (size, r.stderr))
        r = run(build, env, home, {"QUENMRK_SHOT": "/nonexistent/dir/shot.png"})
        lines = [line for line in r.stderr.splitlines() if line.startswith("Quenmark:")]
        check("an unwritable shot exits 1 with one line", r.returncode == 1 and len(lines) == 1, r.stderr)
        reports = os.path.join(config(home), "crash-reports")
        check("and leaves no crash report", not os.path.isdir(reports) or not os.listdir(reports))
        listing = os.path.join(home, "w.json")
        r = run(build, env, home, {"QUENMRK_TEST_FRAMES": "7", "QUENMRK_TEST_WIDGETS": listing})
        check("QUENMRK_TEST_FRAMES quits after N frames", r.returncode == 0 and widgets(listing)["framesOnPage"] == 7,
              r.stderr)


def window_sizes(build, env):
    cases = [("1024x768", (1024, 768)), ("1024xabc", (1024, 820)), ("800x600x5", (800, 600)), ("640x", (640, 820)),
             ("", (1280, 820))]
    for value, size in cases:
        with temp_dir() as home:
            listing = os.path.join(home, "w.json")
            p = subprocess.Popen([program(build)], env=base_env(env, home, {"QUENMRK_WINDOW": value,
                                                                             "QUENMRK_SPLASH": "0",
                                                                             "QUENMRK_TEST_WIDGETS": listing}),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_for(lambda: os.path.exists(listing))
                wid = subprocess.run(["xdotool", "search", "--sync", "--name", "^Quenmark$"], env=env,
                                     capture_output=True, text=True, timeout=20).stdout.split()
                geo = subprocess.run(["xdotool", "getwindowgeometry", wid[-1]], env=env, capture_output=True,
                                     text=True).stdout if wid else ""
                got = None
                for line in geo.splitlines():
                    if "Geometry:" in line:
                        w, h = line.split()[-1].split("x")
                        got = (int(w), int(h))
                # A size not read in full keeps the default height and asks to be
                # maximised, which nothing does without a window manager.
                check(f"QUENMRK_WINDOW={value!r} gives {size}", got == size, geo)
            finally:
                p.send_signal(signal.SIGTERM)
                p.wait(timeout=20)


def clicks(build, env):
    with temp_dir() as home:
        # Below the header bar, whose brand would take the click to another page.
        r = run(build, env, home, {"QUENMRK_TEST_CLICK": "10,120;bad;30,140", "QUENMRK_TEST_FRAMES": "20",
                                   "QUENMRK_PAGE": "account"}, stand_in=True)
        check("clicks: program exits 0", r.returncode == 0, r.stderr)
        presses, releases = stub_lines(r.stderr, "press"), stub_lines(r.stderr, "release")
        check("press and release at (10, 120) on frames 5 and 6, (30, 140) on 13 and 14",
              presses == [(10, 120, 5), (30, 140, 13)] and releases == [(10, 120, 6), (30, 140, 14)],
              (presses, releases))
        r = run(build, env, home, {"QUENMRK_TEST_CLICK": "10,20", "QUENMRK_TEST_FRAMES": "12",
                                   "QUENMRK_SPLASH": "1", "QUENMRK_PAGE": "account"}, stand_in=True)
        check("while the splash shows presses are dropped but moves arrive",
              not stub_lines(r.stderr, "press") and (10, 20, 5) in stub_lines(r.stderr, "move"), r.stderr[-800:])


def click_by_id(build, env):
    with temp_dir() as home:
        listing = os.path.join(home, "w.json")
        before = os.path.join(home, "before.png")
        after = os.path.join(home, "after.png")
        base = {"QUENMRK_WINDOW": "800x600", "QUENMRK_PAGE": "account", "QUENMRK_TEST_FRAMES": "16"}
        run(build, env, home, dict(base, QUENMRK_TEST_WIDGETS=listing, QUENMRK_SHOT=before), stand_in=True)
        entries = [w for w in widgets(listing)["widgets"] if w["id"] == "stub-button"]
        top = max(w["layer"] for w in entries) if entries else 0
        entries = [w for w in entries if w["layer"] == top]
        check("the stand-in button is listed once", len(entries) == 1, entries)
        x, y, w, h = entries[0]["rect"]
        run(build, env, home, dict(base, QUENMRK_SHOT=after, QUENMRK_TEST_CLICK=f"{x + w / 2},{y + h / 2}"),
            stand_in=True)
        same = subprocess.run(["compare", "-metric", "AE", before, after, "null:"], capture_output=True, text=True)
        check("a click by id changes the screenshot", same.stderr.strip() not in ("", "0"), same.stderr)


def exports(build, env):
    # A kind no export writes is refused before the program starts: nothing
    # of the configuration is written then.
    cases = [("pdf", "r.pdf", True, True), ("ofx", "/nonexistent/dir/a.ofx", False, True), ("txt", "a", False, False)]
    for kind, name, ok, starts in cases:
        with temp_dir() as home:
            path = name if name.startswith("/") else os.path.join(home, name)
            r = run(build, env, home, {"QUENMRK_EXPORT": f"{kind}:{path}"})
            folder = config(home)
            written = all(os.path.isfile(os.path.join(folder, *p)) for p in
                          (("settings.json",), ("budgets", "local", "data.json"), ("budgets", "local", "journal.json")))
            lines = [line for line in r.stderr.splitlines() if line.startswith("Quenmark: export failed: ")]
            if ok:
                check(f"export {kind}: exit 0 with the file", r.returncode == 0 and os.path.isfile(path), r.stderr)
            else:
                check(f"export {kind}: exit 1 with one line", r.returncode == 1 and len(lines) == 1, r.stderr)
            if starts:
                check(f"export {kind}: data.json and settings.json written", written)
            else:
                check(f"export {kind}: refused before anything is written", not os.path.exists(folder))
    with temp_dir() as home:
        r = run(build, env, home, {"QUENMRK_EXPORT": "pdf", "QUENMRK_TEST_FRAMES": "3"})
        lines = [line for line in r.stderr.splitlines() if line.startswith("Quenmark: export failed: ")]
        check("an export value without a colon is refused in one line", r.returncode == 1 and len(lines) == 1, r.stderr)


def crash(build, env):
    with temp_dir() as home:
        folder = os.path.join(config(home), "budgets", "local")
        os.makedirs(folder)
        with open(os.path.join(folder, "data.json"), "w") as f:
            f.write("{")
        listing = os.path.join(home, "w.json")
        p = subprocess.Popen([program(build)], env=base_env(env, home, {"QUENMRK_TEST_WIDGETS": listing,
                                                                         "QUENMRK_SPLASH": "0"}),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        wait_for(lambda: os.path.exists(listing) and any(w["id"] == "winqmmsg" for w in widgets(listing)["widgets"]))
        time.sleep(0.3)
        p.send_signal(signal.SIGSEGV)
        p.wait(timeout=30)
        reports = os.path.join(config(home), "crash-reports")
        files = os.listdir(reports) if os.path.isdir(reports) else []
        trail = []
        if files:
            with open(os.path.join(reports, files[0])) as f:
                doc = json.load(f)
            trail = doc.get("trail") or doc.get("action_trail") or []
        check("kill -SEGV leaves a report whose trail ends with the window",
              len(files) == 1 and trail and "The budget could not be opened" in str(trail[-1]), (files, trail))


def main():
    build = sys.argv[1]
    with xvfb() as env:
        shots_and_frames(build, env)
        window_sizes(build, env)
        clicks(build, env)
        click_by_id(build, env)
        exports(build, env)
        crash(build, env)
    finish()


main()
