"""Paths typed into the file dialog's name field, in the real program with
today pinned, driven by widget id. On the Reports page's PDF export a full
path and one below home ("~/...") land exactly there, the toast names the
file, settings.json keeps its folder and the dialog opens there next; a path
into a folder that does not exist, or through a file, is refused with the
reason and nothing is written, and with a folder longer than a line, on a
desktop and on a phone, the reason still shows whole beside the folder's
start and last name. The Import page's open dialog takes the full path of a
statement in another folder."""
import json
import os
import sys

from _dialogs import TEXTS, check, shows, wait_for
from _pages import Running, config, finish, temp_dir, type_into, xvfb

STATEMENT = ("OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>\n"
             "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20250305<TRNAMT>-23.10<FITID>B0<NAME>Hardware store</STMTTRN>\n"
             "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n")


def last_dir(home):
    try:
        with open(os.path.join(config(home), "settings.json")) as f:
            return json.load(f).get("lastDir")
    except (OSError, ValueError):
        return None


def files_below(folder):
    return sorted(os.path.join(d, f) for d, _, names in os.walk(folder) for f in names)


def name_typed(p, typed):
    """Opens the PDF export's dialog and types `typed` over the suggested
    name, then presses Return in the field."""
    p.click("rp-pdf")
    if not p.wait_widget("filename", 20) or not type_into(p.env, p.window, p.listing, "filename", typed):
        return False
    p.key("Return", at="filename")
    return True


def saving(build, env, home):
    out = os.path.join(home, "out")
    os.makedirs(out)
    with open(os.path.join(home, "blocker"), "w") as f:
        f.write("x")
    with Running(build, env, home, {"QUENMRK_PAGE": "reports", **TEXTS}) as p:
        for typed, path in ((os.path.join(out, "abs-report.pdf"), os.path.join(out, "abs-report.pdf")),
                            ("~/home-report.pdf", os.path.join(home, "home-report.pdf"))):
            if not check(f"{typed} typed into the name field", name_typed(p, typed)):
                continue
            landed = wait_for(lambda: os.path.isfile(path), 30)
            check(f"{typed} lands at {path}", landed, files_below(home))
            check("the toast names it", shows(p, "Saved " + os.path.basename(path), 20))
            check("the dialog closed", wait_for(lambda: p.rect("filedir") is None, 20))
            folder = os.path.dirname(path)
            check("settings.json keeps its folder", wait_for(lambda: last_dir(home) == folder, 20), last_dir(home))
            # Opened again it lists that folder: out holds the one report.
            p.click("rp-pdf")
            rows = {"fe0"} if folder == out else {"fe0", "fe1"}
            check("the dialog opens in it next", wait_for(
                lambda: {r for r in ("fe0", "fe1") if p.rect(r) is not None} == rows, 20))
            p.key("Escape")
            wait_for(lambda: p.rect("filedir") is None, 20)

        refused = [(os.path.join(home, "nowhere", "r.pdf"), "There is no folder " + os.path.join(home, "nowhere")),
                   (os.path.join(home, "blocker", "r.pdf"), os.path.join(home, "blocker") + " is a file, not a folder")]
        if os.geteuid() != 0:
            # Root writes in a folder closed to others.
            closed = os.path.join(home, "closed")
            os.makedirs(closed, mode=0o555)
            refused.append((os.path.join(closed, "r.pdf"), "No permission to write in " + closed))
        for typed, why in refused:
            if not check(f"{typed} typed into the name field", name_typed(p, typed)):
                continue
            check(f"the dialog says why: {why}", shows(p, why, 20))
            check("and stays open", p.rect("filename") is not None)
            check("nothing is written", not [f for f in files_below(home) if f.endswith("r.pdf")], files_below(home))
            p.key("Escape")
            wait_for(lambda: p.rect("filedir") is None, 20)
        status = p.close()
    check("the program ends with status 0", status == 0, p.stderr[-1500:])


def long_refusals(build, env, home, window):
    """Folders longer than the dialog's line, in a window of that size: the
    drawn lines of the refusal hold the reason whole, the folder's start and
    its last name."""
    deep = os.path.join(home, "d" * 70, "e" * 50, "last-folder")
    blocker = os.path.join(home, "blocker-" + "b" * 110 + "-end")
    with open(blocker, "w") as f:
        f.write("x")
    refused = [(os.path.join(deep, "r.pdf"), "There is no folder", "last-folder"),
               (os.path.join(blocker, "r.pdf"), "is a file, not a folder", "-end")]
    with Running(build, env, home, {"QUENMRK_PAGE": "reports", "QUENMRK_WINDOW": window, **TEXTS}) as p:
        for typed, reason, last in refused:
            if not check(f"{window}: {typed} typed into the name field", name_typed(p, typed)):
                continue
            lines = []

            def whole():
                lines[:] = [t for t in p.texts() if "/" in t or reason in t]
                drawn = "\n".join(lines)
                return reason in drawn and last in drawn and home[:12] in drawn

            check(f"{window}: the reason \"{reason}\" shows whole with the folder's start and end",
                  wait_for(whole, 20), lines)
            check(f"{window}: and the dialog stays open", p.rect("filename") is not None)
            p.key("Escape")
            wait_for(lambda: p.rect("filedir") is None, 20)
        status = p.close()
    check(f"{window}: the program ends with status 0", status == 0, p.stderr[-1500:])


def opening(build, env, home):
    statements = os.path.join(home, "statements")
    os.makedirs(statements)
    path = os.path.join(statements, "march.qfx")
    with open(path, "w") as f:
        f.write(STATEMENT)
    with Running(build, env, home, {"QUENMRK_PAGE": "import", **TEXTS}) as p:
        p.click("ie-choose")
        typed = p.wait_widget("filename", 20) and type_into(p.env, p.window, p.listing, "filename", path)
        if check("the statement's full path typed into the name field", typed):
            p.key("Return", at="filename")
            check("the open dialog takes it: its review shows", p.wait_widget("ie-b-all", 30))
            check("settings.json keeps its folder", wait_for(lambda: last_dir(home) == statements, 20),
                  last_dir(home))
        status = p.close()
    check("the program ends with status 0", status == 0, p.stderr[-1500:])


def main():
    build = sys.argv[1]
    with xvfb() as env:
        with temp_dir() as home:
            saving(build, env, home)
        for window in ("1280x820", "390x844"):
            with temp_dir() as home:
                long_refusals(build, env, home, window)
        with temp_dir() as home:
            opening(build, env, home)
    finish()


main()
