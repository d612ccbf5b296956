"""What the checks of the sources share: the files they read, their code
without comments and literals, and the line an offset falls on.

    import source_scan
    for path, text in source_scan.sources(root / "src"): ...

A check that names faults by file and line runs through run(), which also
gives it a self-test: the faults planted in a file of their own, each named
by its line and nothing else.
"""
import pathlib
import re
import sys
import tempfile

SUFFIXES = (".h", ".cpp")

# Comments and literals, kept as their line breaks so that lines still count.
BLANKED = re.compile(r'//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def sources(folder, suffixes=SUFFIXES):
    """(path, text) of each source file below folder, in a steady order."""
    for path in sorted(folder.rglob("*")):
        if path.suffix in suffixes and path.is_file():
            yield path, path.read_text(errors="replace")


def code_of(text):
    """The text with its comments and literals blanked, line breaks kept."""
    return BLANKED.sub(lambda m: "\n" * m.group(0).count("\n"), text)


def line_at(text, offset):
    return text.count("\n", 0, offset) + 1


def finish(errors, failed, passed):
    """Prints each fault and a last line, `failed` with the count of faults
    for {} or `passed`, and gives the check's exit status."""
    for e in errors:
        print(e)
    print(failed.format(len(errors)) if errors else passed)
    return 1 if errors else 0


def planted_test(check, planted, expected, beside):
    """Runs check(src) over a tree holding `planted` as src/model/planted.cpp
    and the files `beside` ({path below src: text}); passes when it names the
    planted file's `expected` lines (a line once for each fault) and nothing
    else."""
    with tempfile.TemporaryDirectory() as folder:
        src = pathlib.Path(folder) / "src"
        for name, text in {"model/planted.cpp": planted, **beside}.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text)
        errors = check(src)
    lines = sorted(int(e.split(":")[1]) for e in errors)
    if lines != expected or not all(e.startswith("src/model/planted.cpp:") for e in errors):
        print("the check missed or misplaced a planted fault: expected lines %s, got:" % expected)
        print("\n".join(errors))
        return 1
    print("the check names each planted fault (%d) by file and line, and nothing else" % len(errors))
    return 0


def run(check, failed, passed, planted, expected, beside=None):
    """The command line of a check: `ROOT` checks ROOT/src (by default the
    tree the script is in), `--self-test` runs planted_test."""
    if sys.argv[1:] == ["--self-test"]:
        return planted_test(check, planted, expected, beside or {})
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    return finish(check(root / "src"), failed, passed)
