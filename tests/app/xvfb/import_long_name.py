"""A statement whose one transaction has a name of megabytes, chosen on the
Import page: the review shows its rows, the frames drawn over it cost what
fits on screen rather than what the name holds, and the window closes
promptly. Each frame is timed on the UI thread's own clock (the kernel's
count of the thread's time on a CPU, read at each frame's widget list)
while the pointer moves a pixel to and fro.

Usage: import_long_name.py BUILD_DIR SOURCE_DIR [--mib N] [--program PATH]
Measure with --mib 60, a release build and `taskset -c 0,1`: every frame
over the review within 16 ms of the UI thread and the window gone within a
second of its close. The sanitizer build, with the default 8 MiB, is held
only to closing promptly (a load-scaled bound)."""
import os
import statistics
import subprocess
import sys
import time

from _shell import (accept_terms, base_env, check, click_at, close_window, finish, listed_ids, listing, open_folder,
                    pinned_clock, program, scaled, steady_rect, temp_dir, wait_for, xdo, xvfb)
from _procs import stop  # noqa: E402  (found through _shell's path)
from shell_heavy_budget import option, sanitized
from shell_save_frames import Wiggle, frames_until, per_frame_ms

FRAMES = 40


def write_statement(path, mib):
    """One transaction named by `mib` MiB of words, and an ordinary one."""
    word = b"PAYMENT REFERENCE 0123456789 "
    with open(path, "wb") as f:
        f.write(b"OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>\n"
                b"<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20250305<TRNAMT>-23.10<FITID>L0<NAME>")
        chunk = word * (65536 // len(word))
        left = mib << 20
        while left > 0:
            f.write(chunk[:left])
            left -= len(chunk)
        f.write(b"\n</STMTTRN>\n<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20250306<TRNAMT>-4.50<FITID>L1<NAME>Bakery"
                b"</STMTTRN>\n</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n")


def main():
    build = sys.argv[1]
    mib = int(option("--mib", "8"))
    binary = option("--program", program(build))
    release = not sanitized(binary)
    with xvfb() as env, temp_dir() as home:
        folder = os.path.join(home, "statements")
        os.makedirs(folder)
        write_statement(os.path.join(folder, "long.qfx"), mib)
        path = os.path.join(home, "widgets.json")
        accept_terms(home)
        e = base_env(env, home, dict(pinned_clock("2025-03-12 10:00:00"), **{
            "QUENMRK_TEST_WIDGETS": path, "QUENMRK_TEST_TEXTS": "1", "QUENMRK_PAGE": "import",
            "QUENMRK_SPLASH": "0", "QUENMRK_WINDOW": "1280x820",
            "ASAN_OPTIONS": "detect_leaks=0:verify_asan_link_order=0"}))
        log = open(os.path.join(home, "stderr.txt"), "w")
        proc = subprocess.Popen([binary], env=e, stdout=subprocess.DEVNULL, stderr=log, text=True)
        try:
            if not check("the import page is up", wait_for(lambda: "ie-choose" in listed_ids(path), 120)):
                return
            window = xdo(env, "search", "--sync", "--name", "^Quenmark$").split()[-1]
            alive = lambda: proc.poll() is None  # noqa: E731
            click_at(env, window, steady_rect(path, "ie-choose"), path=path, alive=alive)
            if not check("the file dialog opens", wait_for(lambda: "filedir" in listed_ids(path), 30)):
                return
            if not check("the dialog lists the statement",
                         open_folder(env, window, path, folder, lambda ids: "fe0" in ids)):
                return
            click_at(env, window, steady_rect(path, "fe0"), "--repeat", "2", "--delay", "60", "1", path=path,
                     alive=alive)
            if not check("the review shows the statement's rows",
                         wait_for(lambda: {"ie-edit-0", "ie-edit-1"} <= listed_ids(path), 240), sorted(listed_ids(path))):
                return
            shown = [t["text"] for t in (listing(path) or {}).get("texts", [])]
            check("the long name is drawn shortened", any(t.startswith("PAYMENT REFERENCE") and t.endswith("\u2026")
                                                          and len(t) < 4096 for t in shown), shown[:40])
            samples = []
            end = time.monotonic() + scaled(30)
            with Wiggle(env):
                frames_until(proc.pid, path, lambda: len(samples) > FRAMES or time.monotonic() > end, samples)
            costs = per_frame_ms(samples, samples[0][0], float("inf")) if samples else []
            check(f"{FRAMES} frames drawn over the review", len(costs) >= FRAMES, len(costs))
            if costs:
                print(f"a {mib} MiB name, UI-thread ms per frame over {len(costs)} frames: "
                      f"median {statistics.median(costs):.2f}, worst {max(costs):.2f}")
                if release:
                    check("every frame within 16 ms of the UI thread", max(costs) <= 16.0, max(costs))
            asked = time.monotonic()
            close_window(env, [window])
            closed = wait_for(lambda: proc.poll() is not None, 10 if not release else 60)
            took = time.monotonic() - asked
            print(f"closed {took:.2f} s after the close request")
            check("the window closes promptly", closed, f"{took:.1f} s")
            if release:
                check("the window closes within a second", took <= 1.0, f"{took:.2f} s")
            check("the program ends with status 0", proc.poll() == 0, proc.poll())
        finally:
            stop(proc)
            log.close()
            if proc.returncode not in (0, None):
                with open(os.path.join(home, "stderr.txt")) as f:
                    print("the program's stderr:", f.read()[-3000:])
    finish()


main()
