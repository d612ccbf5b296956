"""Starts of the generated heavy budget at 16 times the benchmarks' base size
under a limit on the address space (RLIMIT_AS), from the limit the start
itself refuses up to 210 MiB above it (--span), past the limit where the
budget itself fits (about 170 MiB above), on one CPU, two and every CPU this
test may use, under X11 (Xvfb) and Wayland (headless weston). The budget is
read beside the splash's frames, as a user's start reads it.

Every start ends one of four ways: the one line that says there is not
enough memory to run (status 1, before any window); the budget refused for
memory with its box (the program runs on an empty stand-in); the notice
that a page cannot be shown for want of memory; or a start that draws its
frames and closes cleanly. Never a signal (the software GL driver crashed
where an allocation of its own failed, in a frame's flush or its shader
compiler), never a crash report, never another message. At the top of the
span the budget opens on every CPU set, so the refusal is no blanket one.
An export of its report (QUENMRK_EXPORT) at the refusal and a step above it
writes its file or fails with the one line of a failed export, never with a
signal; under 4 GiB it writes its file.

The limit the start refuses is found first, for each CPU set: the smallest
limit the program does not meet with its line, with a display that does not
exist (the refusal comes before the display is opened, whose failure ends
the start at once otherwise).

The program is the release build beside BUILD_DIR (skipped on a sanitizer
build, exit status 77, as shell_address_limit.py is). CTest's run takes a
limit every --step MiB (default 30), and every 6 MiB up to 18 MiB above the
refusal; the full scan by hand is --step 6.
--displays picks from x11, weston and sway (default x11,weston); --jobs
starts that many at once (default 3: each start reads the whole budget).
--peaks instead prints the peak address space of starts, for each display
and CPU set, on no budget, on the heavy budget at each of --scales and on
the one at --journal-scale with its transactions all in its journal: the
figures address_limit.cpp is built on.

Usage: shell_heavy_address_limit.py BUILD_DIR SOURCE_DIR [--program PATH]
       [--step MIB] [--span MIB] [--displays LIST] [--jobs N] [--scale N]
       [--peaks [--scales LIST] [--journal-scale N]]"""
import concurrent.futures
import contextlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "platform", "compositor"))
from _shell import accept_terms, base_env, check, config, finish, listing, scaled, temp_dir, xvfb  # noqa: E402
from _wayland import sway, weston  # noqa: E402
from shell_address_limit import GENEROUS_MIB, NO_MEMORY_LINE, limited, limited_program  # noqa: E402
from shell_heavy_budget import heavy_budget, option  # noqa: E402

# A limit far above any start's need: the arenas are capped as under any
# limit, so that a peak measured under it is the peak a limit must hold.
UNLIMITED_MIB = 1 << 16
EXPORT_FAILED = "Quenmark: export failed: "
BOX = "There was not enough memory to open the budget in"
NOTICE = re.compile(r"Not enough memory to show the \w+ page")
FRAMES = 6
OUTCOMES = ("line", "box", "notice", "start")


def env_for(display, home, extra):
    """The program's environment on that display (its name and its server's
    environment)."""
    name, server = display
    backend = {"QUENMRK_BACKEND": "x11" if name == "x11" else "wayland"}
    return base_env(server, home, dict(backend, **extra))


def peak_mib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmPeak:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return None


@contextlib.contextmanager
def home_with(budget):
    """A scratch home whose local budget is a copy of `budget` (a folder, or
    None for none) and whose terms are accepted."""
    with temp_dir() as home:
        accept_terms(home)
        if budget:
            shutil.copytree(budget, os.path.join(config(home), "budgets", "local"), copy_function=os.link)
        yield home


def start(binary, display, cpus, mib, budget, watch_peak=False, export=False):
    """One start: (outcome, detail, peak MiB). The outcome is "line", "box",
    "notice", "start" or what went wrong; for an export "written" or
    "failed" (one line saying so, status 1)."""
    with home_with(budget) as home:
        shown = os.path.join(home, "widgets.json")
        out = os.path.join(home, "report.pdf")
        e = env_for(display, home, {"QUENMRK_EXPORT": "pdf:" + out} if export else {
            "QUENMRK_TEST_FRAMES": str(FRAMES), "QUENMRK_SPLASH": "1", "QUENMRK_TEST_WIDGETS": shown,
            "QUENMRK_TEST_TEXTS": "1"})
        proc = subprocess.Popen([binary], env=e, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                preexec_fn=limited(cpus, mib))
        peak, noticed, end = 0, False, time.monotonic() + scaled(120)
        while proc.poll() is None and time.monotonic() < end:
            if watch_peak:
                peak = max(peak, peak_mib(proc.pid) or 0)
            texts = " ".join(t["text"] for t in (listing(shown) or {}).get("texts", []))
            if NOTICE.search(texts):
                # Frames that keep failing never count up to the end:
                # the notice stays until closed, which must end cleanly.
                noticed = True
                proc.send_signal(signal.SIGTERM)
                break
            time.sleep(0.005 if watch_peak else 0.1)
        try:
            _, err = proc.communicate(timeout=scaled(60))
        except subprocess.TimeoutExpired:
            proc.kill()
            _, err = proc.communicate()
            return "still running", err[-1500:], peak
        texts = " ".join(t["text"] for t in (listing(shown) or {}).get("texts", []))
        folder = os.path.join(config(home), "crash-reports")
        reports = os.listdir(folder) if os.path.isdir(folder) else []
        written = os.path.isfile(out)
    status = proc.returncode
    if reports:
        return "crash report", f"status {status}: {reports} {err[-1500:]}", peak
    if status < 0:
        return f"signal {-status}", err[-1500:], peak
    if export:
        if status == 0 and not err and written:
            return "written", "", peak
        failed = status == 1 and not written and err.startswith(EXPORT_FAILED) and err.count("\n") == 1
        return ("failed" if failed else f"status {status}"), err[-1500:], peak
    if status == 1 and err == NO_MEMORY_LINE:
        return "line", "", peak
    if status != 0 or err:
        return f"status {status}", err[-1500:], peak
    if noticed:
        return "notice", "", peak
    return ("box" if BOX in texts else "start"), "", peak


def refused_below(binary, cpus):
    """The smallest limit in MiB the start does not refuse with its line, on
    those CPUs, found by halving with a display that does not exist."""
    def refused(mib):
        with temp_dir() as home:
            e = base_env(dict(os.environ, DISPLAY=":65000"), home, {"QUENMRK_BACKEND": "x11"})
            e.pop("WAYLAND_DISPLAY", None)
            r = subprocess.run([binary], env=e, capture_output=True, text=True, timeout=scaled(60),
                               preexec_fn=limited(cpus, mib))
        return r.returncode == 1 and r.stderr == NO_MEMORY_LINE
    low, high = 64, 8192
    check(f"{len(cpus)} CPU(s): refused at {low} MiB, not at {high} MiB", refused(low) and not refused(high))
    while high - low > 1:
        mid = (low + high) // 2
        low, high = (mid, high) if refused(mid) else (low, mid)
    return high


@contextlib.contextmanager
def displays(names):
    """(name, environment) of each display asked for, started."""
    with contextlib.ExitStack() as stack:
        out = []
        for name in names:
            if name == "x11":
                out.append((name, stack.enter_context(xvfb())))
            else:
                server = stack.enter_context(weston() if name == "weston" else sway())
                out.append((name, dict(server.env)))
        yield out


def cpu_sets():
    mine = sorted(os.sched_getaffinity(0))
    return {1: mine[:1], 2: mine[:2], len(mine): mine}


def journal_heavy(budget, home):
    """The budget with its transactions moved into its journal, each op
    creating one (as a merge journals what it brought in): a folder."""
    folder = os.path.join(home, "journal-heavy")
    os.makedirs(folder)
    with open(os.path.join(budget, "data.json")) as f:
        data = json.load(f)
    ops = [{"seq": i + 1, "op": "create", "entity": "transaction", "id": t["id"], "data": t}
           for i, t in enumerate(data.pop("transactions"))]
    data["transactions"] = []
    for name, doc in (("data.json", data), ("journal.json", ops)):
        with open(os.path.join(folder, name), "w") as f:
            json.dump(doc, f, separators=(",", ":"))
    return folder


def peaks(binary, shown, build, made):
    """The peak address space of starts, each alone, under a limit far above
    their need: on no budget, on the heavy budget at each of --scales
    (default 0,1,4,8,16) and on the one at --journal-scale (default 8) with
    its transactions in its journal."""
    budgets = [("none", None)]
    for scale in option("--scales", "0,1,4,8,16").split(","):
        budgets.append((f"{scale}x", heavy_budget(build, os.path.join(made, f"x{scale}"), scale)))
    budgets.append(("journal", journal_heavy(dict(budgets)[option("--journal-scale", "8") + "x"], made)))
    for label, folder in budgets[1:]:
        print(f"{label}: " + ", ".join(f"{name} {os.path.getsize(os.path.join(folder, name))} bytes"
                                      for name in ("data.json", "journal.json")))
    for display in shown:
        for n, cpus in cpu_sets().items():
            for label, folder in budgets:
                got = [start(binary, display, cpus, UNLIMITED_MIB, folder, watch_peak=True)[2] for _ in range(2)]
                print(f"{display[0]:7} {n} CPU(s) {label:8}: peak {max(got):.0f} MiB", flush=True)


def scan(binary, shown, budget, step, span, jobs):
    # (display, CPU count, CPUs, limit, export)
    cells = []
    for n, cpus in cpu_sets().items():
        threshold = refused_below(binary, cpus)
        print(f"{n} CPU(s): the start refuses limits below {threshold} MiB")
        for display in shown:
            # Every 6 MiB just above the refusal, where a start that counted
            # too little left the driver without room most often.
            limits = set(range(threshold, threshold + span + 1, step)) | set(range(threshold, threshold + 19, 6))
            cells += [(display, n, cpus, mib, False) for mib in sorted(limits)]
        # An export from the first limit the start takes, where the budget
        # and what its report takes no longer fit.
        cells += [(shown[0], n, cpus, mib, True) for mib in (threshold, threshold + step)]
    # One on every CPU with room enough for it: the export is no blanket refusal.
    n, cpus = list(cpu_sets().items())[-1]
    cells.append((shown[0], n, cpus, GENEROUS_MIB, True))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        done = pool.map(lambda c: start(binary, c[0], c[2], c[3], budget, export=c[4]), cells)
        table = {}
        for (display, n, _, mib, export), (outcome, detail, _) in zip(cells, done):
            name = "export" if export else display[0]
            table[(name, n, mib)] = outcome
            what = f"{name}, {n} CPU(s), {mib} MiB"
            if mib == GENEROUS_MIB:
                check(f"{what}: {outcome}", outcome == "written", detail)
            else:
                check(f"{what}: {outcome}", outcome in (("written", "failed") if export else OUTCOMES), detail)
    # The refusal is no blanket one: at the top of the span the budget opens.
    for (name, n, mib), outcome in table.items():
        if name != "export" and mib == max(m for (d, c, m) in table if (d, c) == (name, n)):
            check(f"{name}, {n} CPU(s): the budget opens at {mib} MiB", outcome == "start", outcome)
    for name in [d for d, _ in shown] + ["export"]:
        for n in cpu_sets():
            row = sorted((m, o) for (d, c, m), o in table.items() if (d, c) == (name, n))
            print(f"{name:7} {n} CPU(s): " + ", ".join(f"{m} {o}" for m, o in row))


def main():
    build, binary = sys.argv[1], limited_program()
    step, span, jobs = int(option("--step", "30")), int(option("--span", "210")), int(option("--jobs", "3"))
    names = option("--displays", "x11,weston").split(",")
    with temp_dir() as made, displays(names) as shown:
        if "--peaks" in sys.argv:
            peaks(binary, shown, build, made)
        else:
            scan(binary, shown, heavy_budget(build, made, option("--scale", "16")), step, span, jobs)
    finish()


if __name__ == "__main__":
    main()
