"""What a key that redraws the calendar costs the program's UI thread, on the
generated heavy budget at several scales, under Xvfb with Mesa's software
renderer as the window tests run it. Not run by CI.

Usage: calendar_keys.py PROGRAM MODELTOOL [--scales 1,4,16] [--cpu N] [--keys K] [--key NAME]

PROGRAM is an optimised build (build/release/quenmrk); MODELTOOL writes the
budget (build/test/tools/modeltool). The program runs on the one CPU given
(`taskset -c`, default 0) with its budget's month showing. After the start
settles, the UI thread's idle cost is taken over 3 s; then each key (Right
by default: the next day is selected and the month drawn again) is pressed
alone and the UI thread's CPU time (schedstat) and minor page faults
(its /proc task stat) over the second after it are counted, less the idle
share of that second. Prints, per scale, each key's figures, their median
and the resident memory at idle before and after the keys."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "app", "xvfb"))
from _shell import accept_terms, base_env, config, listing, wait_for, xvfb  # noqa: E402
from _procs import stop  # noqa: E402  (found through _shell's path)


def option(name, default):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default


def ui_thread(pid):
    """The UI thread's CPU time in ns and its minor faults so far (its id is
    the process's)."""
    with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
        cpu = int(f.read().split()[0])
    with open(f"/proc/{pid}/task/{pid}/stat") as f:
        faults = int(f.read().rsplit(")", 1)[1].split()[7])
    return cpu, faults


def resident_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def measure(env, program, modeltool, scale, cpu, keys, key):
    with tempfile.TemporaryDirectory(prefix="qm-keys-") as home:
        folder = os.path.join(config(home), "budgets", "local")
        subprocess.run([modeltool, "heavy", str(scale), folder], check=True, capture_output=True)
        accept_terms(home)
        path = os.path.join(home, "widgets.json")
        e = base_env(env, home, {"QUENMRK_TEST_WIDGETS": path, "QUENMRK_VIEW": "month"})
        proc = subprocess.Popen(["taskset", "-c", cpu, program], env=e, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            if not wait_for(lambda: (listing(path) or {}).get("framesOnPage", 0) >= 3, 600):
                print(f"x{scale}: the budget was never shown")
                return
            window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Quenmark$"], env=env,
                                    capture_output=True, text=True).stdout.split()[-1]
            # Without a window manager the keyboard follows the pointer.
            subprocess.run(["xdotool", "mousemove", "--window", window, "600", "40"], env=env)
            time.sleep(3)
            c0, f0 = ui_thread(proc.pid)
            t0 = time.monotonic()
            time.sleep(3)
            c1, f1 = ui_thread(proc.pid)
            span = time.monotonic() - t0
            idle_cpu, idle_faults = (c1 - c0) / span, (f1 - f0) / span
            idle_rss = resident_mib(proc.pid)
            costs, faults = [], []
            for _ in range(keys):
                c0, f0 = ui_thread(proc.pid)
                t0 = time.monotonic()
                subprocess.run(["xdotool", "key", "--window", window, key], env=env)
                time.sleep(1.0)
                c1, f1 = ui_thread(proc.pid)
                span = time.monotonic() - t0
                costs.append((c1 - c0 - idle_cpu * span) / 1e6)
                faults.append(f1 - f0 - idle_faults * span)
            print(f"x{scale}: per key ms " + " ".join(f"{c:.0f}" for c in costs)
                  + "; faults " + " ".join(f"{f:.0f}" for f in faults))
            print(f"x{scale}: median {statistics.median(costs):.1f} ms and {statistics.median(faults):.0f} faults "
                  f"a key; idle {idle_cpu / 1e6:.1f} ms a second; resident {idle_rss:.0f} MiB at idle, "
                  f"{resident_mib(proc.pid):.0f} MiB after the keys")
        finally:
            stop(proc)


def main():
    program, modeltool = sys.argv[1], sys.argv[2]
    scales = [int(s) for s in option("--scales", "1,4,16").split(",")]
    with open("/proc/loadavg") as f:
        print("load " + f.read().strip())
    with xvfb() as env:
        for scale in scales:
            measure(env, program, modeltool, scale, option("--cpu", "0"), int(option("--keys", "8")),
                    option("--key", "Right"))
    with open("/proc/loadavg") as f:
        print("load " + f.read().strip())


main()
