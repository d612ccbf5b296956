"""Start-up time, idle cost and the loop's cost while a toast shows or a
sync runs, of the program under Xvfb with llvmpipe.
Not run by CI. Usage: shell_idle.py BUILD_DIR [seconds]

- start-up: start to first frame and exit (QUENMRK_TEST_FRAMES=1,
  QUENMRK_SPLASH=0), median of 10 runs; budget 500 ms.
- idle: after 5 s without input, CPU time from /proc/PID/stat over the
  window, frames a second from the widget list and wake-ups from the
  context-switch counts; budget under 10% of one core, about 15 frames and
  250 wake-ups a second. Then the same with the window at 1 x 1 (under 1%).
- toast: a window too narrow for the tour, asked for at start, shows a
  4-second toast over the demonstration calendar; CPU time a second while it
  shows (1.2 s to 3.4 s after the window appears, past the start's own
  work), then in the same process resting (5.5 s to 7.7 s), median of 7
  runs. Goal: at most 3 times the rest.
- sync: signed in to the test service (tests/oracles/_https_service.py),
  which holds the first sync's call open; CPU time a second while it is
  held, then after letting it go, in the same process. Goal: at most 3 times
  the rest.
Neither writes a widget list, whose writing would be counted with the loop.
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
for folder in (("platform", "xvfb"), ("app", "xvfb"), ("oracles",)):
    sys.path.insert(0, os.path.join(HERE, "..", "tests", *folder))
from _xvfb import close_window, xvfb  # noqa: E402
from _shell import accept_terms  # noqa: E402
from _service_fixture import TestService  # noqa: E402


def env_for(env, home, extra):
    e = {k: v for k, v in env.items() if not k.startswith("QUENMRK_")}
    e.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "cfg"), "LIBGL_ALWAYS_SOFTWARE": "1",
              "LP_NUM_THREADS": "1", "QUENMRK_SCALE": "1", "QUENMRK_NO_UPDATE_CHECK": "1",
              "QUENMRK_THEME": "light", "QUENMRK_SPLASH": "0", "ASAN_OPTIONS": "detect_leaks=0"})
    e.update(extra)
    return e


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def switches(pid):
    total = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if "ctxt_switches" in line:
                total += int(line.split()[1])
    return total


def frames(path):
    try:
        with open(path) as f:
            return json.load(f)["framesOnPage"]
    except (OSError, ValueError):
        return 0


def cpu_ns(pid):
    """CPU time of all the process's threads so far, in ns (the clock ticks
    of /proc/PID/stat are too coarse for a few seconds of a resting loop)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    return total


def usage(pid):
    """CPU seconds and context switches of the process so far."""
    return cpu_ns(pid) / 1e9, switches(pid)


def measure(pid, seconds):
    """CPU time a second and wake-ups a second over the next `seconds`."""
    (c0, s0), t0 = usage(pid), time.monotonic()
    time.sleep(seconds)
    (c1, s1), t1 = usage(pid), time.monotonic()
    return (c1 - c0) / (t1 - t0), (s1 - s0) / (t1 - t0)


def window_of(env):
    out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Quenmark$"], env=env,
                         capture_output=True, text=True, timeout=60).stdout.split()
    return out[-1:] if out else []


def stop(env, p, window):
    if window:
        close_window(env, window)
    try:
        p.wait(30)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


def show(label, busy, rest):
    ratio = busy[0] / rest[0] if rest[0] > 0 else float("inf")
    print(f"{label}: {busy[0] * 1000:.0f} ms CPU/s ({busy[1]:.0f} wake-ups/s) against {rest[0] * 1000:.0f} ms "
          f"({rest[1]:.0f} wake-ups/s) resting after it: {ratio:.1f}x (goal at most 3x)")


def toast_runs(exe, env, runs=7):
    """The tour's toast on a narrow window, then the same process resting."""
    busy, rest = [], []
    for _ in range(runs):
        with tempfile.TemporaryDirectory() as home:
            accept_terms(home)
            p = subprocess.Popen([exe], env=env_for(env, home, {"QUENMRK_WINDOW": "600x700", "QUENMRK_DEMO": "1",
                                                                "QUENMRK_TOUR": "1"}),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            window = window_of(env)
            shown = time.monotonic()
            # The start's own work ends within the first second here.
            time.sleep(1.2)
            busy.append(measure(p.pid, 2.2))
            time.sleep(max(0.0, shown + 5.5 - time.monotonic()))
            rest.append(measure(p.pid, 2.2))
            stop(env, p, window)
    median = lambda xs: (statistics.median(x[0] for x in xs), statistics.median(x[1] for x in xs))  # noqa: E731
    show("toast", median(busy), median(rest))


def sync_run(exe, env, window):
    """A sync held open by the test service, then the same process resting."""
    with TestService() as svc, tempfile.TemporaryDirectory() as home:
        email, password = "bench@example.test", "correct horse"
        svc.control("user", email=email, password=password, verified=True)
        svc.control("fault", path="sync", stall=True)
        accept_terms(home)
        p = subprocess.Popen([exe], env=env_for(env, home, {"QUENMRK_WINDOW": "1000x700", **svc.client_env(),
                                                            "QUENMRK_TEST_AUTH": "login", "QUENMRK_TEST_EMAIL": email,
                                                            "QUENMRK_TEST_PASSWORD": password}),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shown = window_of(env)
        end = time.monotonic() + 60
        while svc.control("stalled")["count"] == 0 and time.monotonic() < end:
            time.sleep(0.1)
        # The sign-in's own toast leaves after 4 s.
        time.sleep(5)
        busy = measure(p.pid, window)
        held = svc.control("stalled")["count"] > 0
        svc.control("release")
        time.sleep(5)
        rest = measure(p.pid, window)
        stop(env, p, shown)
    if not held:
        print("sync: the call was not held open over the measurement")
    show("sync", busy, rest)


def main():
    print(f"load average: {' '.join(open('/proc/loadavg').read().split()[:3])}")
    build = sys.argv[1]
    window = float(sys.argv[2]) if len(sys.argv) > 2 else 30
    exe = os.path.join(build, "quenmrk")
    with xvfb() as env, tempfile.TemporaryDirectory() as home:
        times = []
        for _ in range(10):
            t0 = time.monotonic()
            subprocess.run([exe], env=env_for(env, home, {"QUENMRK_TEST_FRAMES": "1"}), capture_output=True)
            times.append(time.monotonic() - t0)
        print(f"start-up to first frame and exit: median {statistics.median(times) * 1000:.0f} ms (budget 500 ms)")
        for label, size in (("idle", None), ("minimised", "1 1")):
            listing = os.path.join(home, "w.json")
            p = subprocess.Popen([exe], env=env_for(env, home, {"QUENMRK_WINDOW": "1000x700",
                                                                "QUENMRK_TEST_WIDGETS": listing}),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(3)
            if size:
                wid = subprocess.run(["xdotool", "search", "--name", "^Quenmark$"], env=env, capture_output=True,
                                     text=True).stdout.split()
                subprocess.run(["xdotool", "windowsize", wid[-1], *size.split()], env=env)
            time.sleep(5)
            c0, s0, f0, t0 = cpu_seconds(p.pid), switches(p.pid), frames(listing), time.monotonic()
            time.sleep(window)
            c1, s1, f1, t1 = cpu_seconds(p.pid), switches(p.pid), frames(listing), time.monotonic()
            p.terminate()
            p.wait()
            span = t1 - t0
            print(f"{label}: {100 * (c1 - c0) / span:.1f}% of a core, {(f1 - f0) / span:.1f} frames/s, "
                  f"{(s1 - s0) / span:.0f} wake-ups/s")
        toast_runs(exe, env)
        sync_run(exe, env, min(window, 10))


main()
