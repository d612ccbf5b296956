"""Starts under a limit on the address space (RLIMIT_AS, as `ulimit -v` or
`prlimit --as` sets it), on one CPU, on two and on every CPU this test may
use: each start either runs its frames and exits 0, or ends at once with the
one line that says there is not enough memory, status 1; an export asked
for by QUENMRK_EXPORT either writes its file or says that it failed for want
of memory, in the line of a failed export. Never a signal (the
GL driver's shader compiler crashed or aborted where an allocation failed),
never a crash report, never another message (a display that would not open
for want of memory was taken for a missing one). A generous limit must
start on every CPU count, so the refusal is no blanket one.

The program is the release build beside BUILD_DIR: a sanitizer reserves
terabytes of address space and cannot start under any such limit. Without a
release program built after the last change to the sources the test is
skipped (exit status 77).

Usage: shell_address_limit.py BUILD_DIR SOURCE_DIR [--program PATH]"""
import os
import resource
import subprocess
import sys

from _shell import accept_terms, base_env, check, config, finish, scaled, temp_dir, xvfb
from shell_heavy_budget import option, sanitized
from shell_open_faults import release_program

SKIPPED = 77
MIB = 1 << 20
NO_MEMORY_LINE = "Quenmark: there is not enough memory to run; close other programs and start it again.\n"
EXPORT_NO_MEMORY_LINE = "Quenmark: export failed: not enough memory\n"
# From below what the libraries alone take to above what a start takes with
# every CPU's drawing thread.
LIMITS_MIB = (150, 250, 300, 400, 550, 800)
GENEROUS_MIB = 4096


def limited(cpus, mib):
    def apply():
        os.sched_setaffinity(0, cpus)
        resource.setrlimit(resource.RLIMIT_AS, (mib * MIB, resource.RLIM_INFINITY))
    return apply


def start(binary, env, cpus, mib, export=False):
    """One start under the limit: its status, its standard error, the crash
    reports it left and, for an export, whether it wrote the file."""
    with temp_dir() as home:
        accept_terms(home)
        out = os.path.join(home, "report.pdf")
        # The splash as a user's start has it: the budget read beside the first frames.
        extra = {"QUENMRK_EXPORT": "pdf:" + out} if export else {"QUENMRK_TEST_FRAMES": "6", "QUENMRK_SPLASH": "1"}
        proc = subprocess.Popen([binary], env=base_env(env, home, extra), stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True, preexec_fn=limited(cpus, mib))
        try:
            _, err = proc.communicate(timeout=scaled(120))
        except subprocess.TimeoutExpired:
            proc.kill()
            _, err = proc.communicate()
            err += "\n(still running: killed)"
        folder = os.path.join(config(home), "crash-reports")
        reports = os.listdir(folder) if os.path.isdir(folder) else []
        written = os.path.isfile(out)
    return proc.returncode, err, reports, written


def limited_program():
    """The program --program names, else the release build beside BUILD_DIR;
    exits as skipped where there is none or it is a sanitizer build."""
    binary = option("--program", None)
    if binary is None:
        binary, why = release_program(sys.argv[1], sys.argv[2])
        if binary is None:
            print(f"skipped: {why}; build it with scripts/test (or configure_release of scripts/build_env.sh)")
            sys.exit(SKIPPED)
    if sanitized(binary):
        print(f"skipped: {binary} is a sanitizer build, which cannot start under a limit on its address space")
        sys.exit(SKIPPED)
    return binary


def main():
    binary = limited_program()
    mine = sorted(os.sched_getaffinity(0))
    cpu_sets = {"1 CPU": mine[:1], "2 CPUs": mine[:2], f"all {len(mine)} CPUs": mine}
    with xvfb() as env:
        for label, cpus in cpu_sets.items():
            for mib in LIMITS_MIB + (GENEROUS_MIB,):
                status, err, reports, _ = start(binary, env, cpus, mib)
                what = f"{label}, {mib} MiB"
                print(f"{what}: status {status}" + (", refused" if err == NO_MEMORY_LINE else ""))
                if mib == GENEROUS_MIB:
                    check(f"{what}: starts and exits 0", status == 0 and err == "", (status, err))
                else:
                    check(f"{what}: starts, or says there is not enough memory",
                          (status == 0 and err == "") or (status == 1 and err == NO_MEMORY_LINE), (status, err))
                check(f"{what}: no crash report", not reports, reports)
        # A script's export fails as an export, with the line its switch
        # promises, whatever ran out; the smallest limit is one the start
        # refuses.
        for mib in LIMITS_MIB:
            status, err, reports, written = start(binary, env, mine[:1], mib, export=True)
            what = f"export, 1 CPU, {mib} MiB"
            refused = status == 1 and err == EXPORT_NO_MEMORY_LINE and not written
            print(f"{what}: status {status}" + (", refused" if refused else ""))
            if mib == LIMITS_MIB[0]:
                check(f"{what}: says the export failed for want of memory", refused, (status, err, written))
            else:
                check(f"{what}: writes the file, or says the export failed for want of memory",
                      refused or (status == 0 and err == "" and written), (status, err, written))
            check(f"{what}: no crash report", not reports, reports)
    finish()


if __name__ == "__main__":
    main()
