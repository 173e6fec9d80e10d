#!/usr/bin/python3
"""The running Forgekit window as a desktop user and a screen reader meet it.

Run inside an X session with a window manager, a session bus and the
accessibility bus (see 45-desktop.sh). Arguments: the Forgekit.ini the window
shows, and a name for this run (used in messages and screenshot names).
Checks, through xprop, xwininfo, xdotool and AT-SPI (pyatspi):
  - the window asks for a dialog with title, menu and close, no minimise or
    maximise (what a manager then draws is its own choice: openbox keeps its
    buttons), and the manager offers close;
  - its frame is centred in the work area, and unfolding " Details" keeps
    the whole window on the work area;
  - the check-list, the pane and the banner read as they should;
  - F1 opens the About box, Esc and Enter close it;
  - a build of the shipped example: the question after its failure ignores
    Esc, each status cell reads its result, and the focus returns to Build.
Screenshots go to $FORGEKIT_SCREENSHOT_DIR when it is set.
"""
import configparser
import os
import re
import subprocess
import sys
import time

import pyatspi

MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 0x08, 0x10, 0x20
MWM_DECOR_TITLE, MWM_DECOR_MENU, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x08, 0x10, 0x20, 0x40

failures = []


def check(ok, text):
    print(("ok    " if ok else "FAIL  ") + text)
    if not ok:
        failures.append(text)
    return ok


def out(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def wait_for(fn, seconds=10.0):
    end = time.monotonic() + seconds
    while True:
        value = fn()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.1)


def find_window(pattern):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern], capture_output=True, text=True)
    ids = r.stdout.split()
    return ids[0] if ids else None


def prop(win, name):
    args = ["xprop", "-root", name] if win is None else ["xprop", "-id", win, name]
    text = out(*args)
    return text.split("=", 1)[1].strip() if "=" in text else ""


def numbers(text):
    return [int(n, 0) for n in re.findall(r"0x[0-9a-fA-F]+|\d+", text)]


def frame_of(win):
    """The frame rectangle (x, y, width, height): the client plus the extents."""
    info = out("xwininfo", "-id", win)
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
    w = int(re.search(r"Width:\s+(\d+)", info).group(1))
    h = int(re.search(r"Height:\s+(\d+)", info).group(1))
    left, right, top, bottom = numbers(prop(win, "_NET_FRAME_EXTENTS"))[:4]
    return (x - left, y - top, w + left + right, h + top + bottom)


def screenshot(name, rect):
    folder = os.environ.get("FORGEKIT_SCREENSHOT_DIR")
    if not folder:
        return
    x, y, w, h = rect
    out("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", os.path.join(folder, name + ".png"))


def find(acc, role, name=None):
    if acc is None:
        return None
    if acc.getRoleName() == role and (name is None or acc.name == name):
        return acc
    for i in range(acc.childCount):
        hit = find(acc.getChildAtIndex(i), role, name)
        if hit is not None:
            return hit
    return None


def states(acc):
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def click(acc):
    x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    out("xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h // 2), "click", "1")


def read_script(path):
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str.lower
    with open(path, encoding="utf-8") as f:
        ini.read_string(f.read())
    common = ini["Common"]
    rows = []
    for i in range(1, int(common.get("items", "0")) + 1):
        section = f"Item{i}"
        if section not in ini:
            break
        item = ini[section]
        select = item.get("select", "").strip().strip('"').lower()
        box = "ticked" if select.startswith("yes") else "not ticked" if select.startswith("no") else None
        rows.append((item.get("component", "").strip(), box))
    return common.get("project", "").strip(), common.get("comments", "").strip(), rows


def check_hints(win):
    kinds = prop(win, "_NET_WM_WINDOW_TYPE").split(", ")
    check(kinds[0] == "_NET_WM_WINDOW_TYPE_DIALOG", f"window type is a dialog ({kinds})")
    flags, functions, decorations = (numbers(prop(win, "_MOTIF_WM_HINTS")) + [0, 0, 0])[:3]
    check(flags & 1 and functions & MWM_FUNC_CLOSE and not functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE),
          f"functions asked: close, no minimise or maximise (0x{functions:x})")
    check(flags & 2 and decorations & MWM_DECOR_TITLE and decorations & MWM_DECOR_MENU
          and not decorations & (MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE),
          f"decorations asked: title and menu, no minimise or maximise button (0x{decorations:x})")
    allowed = prop(win, "_NET_WM_ALLOWED_ACTIONS")
    check("_NET_WM_ACTION_CLOSE" in allowed, "the manager offers close")


def check_placement(win, details, run):
    wx, wy, ww, wh = numbers(prop(None, "_NET_WORKAREA"))[:4]
    folded = frame_of(win)
    check(abs(folded[0] - (wx + (ww - folded[2]) // 2)) <= 1, f"frame centred across the work area {folded}")
    screenshot(f"{run}-folded", folded)
    click(details)
    unfolded = wait_for(lambda: (lambda f: f if f[3] > folded[3] else None)(frame_of(win)))
    if not check(unfolded is not None, "\" Details\" unfolds the window"):
        return
    check(unfolded[:2] == folded[:2], "unfolding keeps the top-left corner")
    check(wx <= unfolded[0] and wy <= unfolded[1] and unfolded[0] + unfolded[2] <= wx + ww
          and unfolded[1] + unfolded[3] <= wy + wh, f"the unfolded frame {unfolded} lies on the work area")
    centred = wy + (wh - folded[3]) // 2
    expected = max(wy, min(centred, wy + wh - unfolded[3]))
    check(abs(folded[1] - expected) <= 1, f"frame top {folded[1]}: centred, or as high as unfolding needs ({expected})")
    screenshot(f"{run}-unfolded", unfolded)
    click(details)
    wait_for(lambda: frame_of(win)[3] == folded[3])


def check_reading(dlg, script):
    project, comments, rows = read_script(script)
    table = find(dlg, "table", "Targets")
    if not check(table is not None, "a table named \"Targets\""):
        return
    cells = [table.getChildAtIndex(i) for i in range(table.childCount)]
    headers = [c for c in cells if c.getRoleName() == "table column header"]
    cells = [c for c in cells if c.getRoleName() == "table cell"]
    boxes = [box for _, box in rows if box is not None]
    header = "ticked" if boxes and all(b == "ticked" for b in boxes) else "not ticked"
    target = [h for h in headers if h.name == "Target"]
    check(len(target) == 1 and target[0].description == header, f"the header box reads \"{header}\"")
    check(len(cells) == 3 * len(rows), f"{len(rows)} rows of three cells")
    for i, (name, box) in enumerate(rows):
        if len(cells) < 3 * (i + 1):
            break
        first, status = cells[3 * i], cells[3 * i + 2]
        check(first.name == name, f"row {i}: named \"{name}\"")
        check(("checked" in states(first)) == (box == "ticked"), f"row {i}: checked state")
        check(first.description == (box or ""), f"row {i}: described as {box or 'having no box'}")
        check(status.name == "not run", f"row {i}: status reads \"not run\" ({status.name!r})")
    check(find(dlg, "text", "Build output") is not None, "the pane is named \"Build output\"")
    banner = [a for a in (dlg.getChildAtIndex(i) for i in range(dlg.childCount)) if a.name == project]
    check(len(banner) == 1 and banner[0].description == comments, "the banner reads its title and subtitle")


def check_selection(win, dlg, run):
    """A row selected by a click stays marked when the focus moves on."""
    table = find(dlg, "table", "Targets")
    cells = [c for c in (table.getChildAtIndex(i) for i in range(table.childCount)) if c.getRoleName() == "table cell"]
    if len(cells) < 6:
        return
    comment = cells[4]  # row 1's comment: a click there toggles no box
    click(comment)
    out("xdotool", "key", "Tab")
    time.sleep(0.3)
    check("focused" not in states(table) and "selected" in states(comment), "row 1 selected, the list without focus")
    screenshot(f"{run}-selection", frame_of(win))


def check_about(win, run):
    for key in ("Escape", "Return"):
        out("xdotool", "windowactivate", "--sync", win)
        out("xdotool", "key", "F1")
        about = wait_for(lambda: find_window("^About Forgekit$"))
        if not check(about is not None, f"F1 opens About ({run})"):
            return
        if key == "Escape":
            check(prop(about, "_NET_WM_WINDOW_TYPE").startswith("_NET_WM_WINDOW_TYPE_DIALOG"), "About is a dialog")
            time.sleep(0.3)
            screenshot(f"{run}-about", frame_of(about))
        out("xdotool", "windowactivate", "--sync", about)
        out("xdotool", "key", key)
        check(wait_for(lambda: find_window("^About Forgekit$") is None), f"{key} closes About")
        check(find_window("^Forgekit - script by ") == win, "the main window stays")


# What becomes of each row of the shipped example in a build: "broken" fails
# (answered with Yes), the unticked and the box-less rows do not run.
EXAMPLE_RESULTS = {"hello": "succeeded", "broken": "failed", "slow": "not run", "logger": "succeeded",
                   "docs": "not run"}


def check_build(dlg, script):
    """A build by a click on Build: the question after the failure ignores Esc
    and takes Enter for Yes; each status cell then reads its result, and the
    focus is back on Build."""
    _, _, rows = read_script(script)
    if [name for name, _ in rows] != list(EXAMPLE_RESULTS):
        print("skip  the build check knows the shipped example only")
        return
    build = find(dlg, "push button", "Build")
    click(build)
    question = wait_for(lambda: find_window("^Forgeworks$"), 30)
    if not check(question is not None, "the question after the failure shows"):
        return
    out("xdotool", "windowactivate", "--sync", question)
    out("xdotool", "key", "Escape")
    time.sleep(0.5)
    check(find_window("^Forgeworks$") == question, "Esc leaves the question up")
    out("xdotool", "key", "Return")
    check(wait_for(lambda: find_window("^Forgeworks$") is None), "Enter answers it")
    stop = find(dlg, "push button", "Stop")
    ended = wait_for(lambda: "sensitive" in states(build) and "sensitive" not in states(stop), 60)
    if not check(ended, "the build ends"):
        return
    table = find(dlg, "table", "Targets")
    cells = [c for c in (table.getChildAtIndex(i) for i in range(table.childCount)) if c.getRoleName() == "table cell"]
    for i, (name, result) in enumerate(EXAMPLE_RESULTS.items()):
        heard = cells[3 * i + 2].name
        check(heard == result or heard.startswith(result + ", "), f"{name}: status reads \"{result}\" ({heard!r})")
    check("focused" in states(build), "the focus is back on Build")


def main():
    script, run = sys.argv[1], sys.argv[2]
    win = wait_for(lambda: find_window("^Forgekit - script by "), 20)
    if not check(win is not None, "the Forgekit window shows"):
        return 1
    app = wait_for(lambda: next((a for a in pyatspi.Registry.getDesktop(0) if a is not None and a.name == "forgekit"),
                                None), 20)
    if not check(app is not None, "the application is on the accessibility bus"):
        return 1
    dlg = find(app, "dialog")
    # The window manager's frame is known once it has placed the window.
    wait_for(lambda: numbers(prop(win, "_NET_FRAME_EXTENTS")), 5)
    time.sleep(0.5)
    check_hints(win)
    check_reading(dlg, script)
    check_placement(win, find(dlg, "check box", " Details"), run)
    check_selection(win, dlg, run)
    check_about(win, run)
    check_build(dlg, script)
    print(f"{run}: {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
