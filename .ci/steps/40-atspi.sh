#!/usr/bin/env bash
# The output pane as a screen reader meets it: bin/forgekit under Xvfb with
# the accessibility bridge on, in a D-Bus session of its own. A client of the
# AT-SPI bus finds the pane by its name, presses "Build", hears the text
# being added, and reads the whole text, ranges of it, the caret and the
# selection back through the bus.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${FORGEKIT_XVFB_BUILD:-$root/build-ci}
python=/usr/bin/python3

"$root/scripts/install-deps" build ci
[ -d "$build" ] || { cmake -S "$root" -B "$build" -G Ninja >/dev/null; }
cmake --build "$build" -j "$(nproc)" --target forgekit >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/project"
# A step that writes coloured text in pieces, a progress line and a
# diagnostic, as a compiler run would.
cat > "$work/project/step.sh" <<'STEP'
#!/bin/sh
printf 'compiling \033[01;32mmain.c\033[m\n'
sleep 0.2
printf '\033[01mmain.c:3:1:\033[m \033[01;31merror:\033[m expected declaration\n'
sleep 0.2
printf '[    ] 0%%\r[####] 100%%\n'
echo 'last line of the step'
STEP
echo 'int x' > "$work/project/main.c"
cat > "$work/project/Forgekit.ini" <<INI
[Common]
Project=reader check
Items=1
BaseDir=$work/project
PreCompile=true
PostCompile=true
[Item1]
Component=compile
Comments=a step with colours
Command=sh %basedir%/step.sh
Select=yes
INI

cat > "$work/reader.py" <<'READER'
import sys
import pyatspi
from gi.repository import GLib

model = {"text": "", "inserts": 0, "removes": 0, "bad": []}
state = {"pane": None, "pressed": False, "done": False, "errors": []}

def find(node, pred, depth=0):
    if node is None or depth > 30:
        return None
    try:
        if pred(node):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), pred, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None

def forgekit():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name.lower().startswith("forgekit"):
            return app
    return None

def on_text(event):
    pane = state["pane"]
    if pane is None or event.source != pane:
        return
    offset, text = event.detail1, event.any_data
    if event.type.endswith("insert"):
        if offset < 0 or offset > len(model["text"]):
            model["bad"].append("insert at %d of %d" % (offset, len(model["text"])))
        model["text"] = model["text"][:offset] + text + model["text"][offset:]
        model["inserts"] += 1
    elif event.type.endswith("delete"):
        if model["text"][offset:offset + len(text)] != text:
            model["bad"].append("delete of %r at %d" % (text, offset))
        model["text"] = model["text"][:offset] + model["text"][offset + len(text):]
        model["removes"] += 1

def step():
    app = forgekit()
    if app is None:
        return True
    if state["pane"] is None:
        state["pane"] = find(app, lambda n: n.name == "Build output")
        return True
    if not state["pressed"]:
        button = find(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name.replace("&", "") == "Build")
        if button is None:
            return True
        action = button.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click", "SetFocus") or i == 0:
                action.doAction(i)
                break
        state["pressed"] = True
        return True
    text = state["pane"].queryText()
    whole = text.getText(0, -1)
    if "==> Build" in whole and "last line of the step" in whole:
        GLib.timeout_add(500, finish)
        return False
    return True

def finish():
    pane = state["pane"]
    text = pane.queryText()
    whole = text.getText(0, -1)
    errors = state["errors"]
    if pane.getRole() not in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PARAGRAPH):
        errors.append("role %s" % pane.getRoleName())
    if text.characterCount != len(whole):
        errors.append("characterCount %d, text of %d" % (text.characterCount, len(whole)))
    for piece in ("compiling main.c\n", "main.c:3:1: error: expected declaration\n", "[####] 100%\n", "last line of the step\n"):
        if piece not in whole:
            errors.append("missing %r" % piece)
    if "\x1b" in whole or "\r" in whole:
        errors.append("escape codes or carriage returns in the text")
    at = whole.index("error:")
    if text.getText(at, at + 6) != "error:":
        errors.append("range %r" % text.getText(at, at + 6))
    if text.caretOffset != text.characterCount:
        errors.append("caret at %d of %d" % (text.caretOffset, text.characterCount))
    text.setSelection(0, at, at + 6) if text.getNSelections() else text.addSelection(at, at + 6)
    sel = text.getSelection(0) if text.getNSelections() else None
    if sel is None or (sel[0], sel[1]) != (at, at + 6):
        errors.append("selection %r" % (sel,))
    if model["inserts"] < 3:
        errors.append("only %d insertions heard" % model["inserts"])
    if model["bad"]:
        errors.append("inconsistent events: %s" % model["bad"][:3])
    if model["text"] != whole:
        errors.append("the text replayed from the events differs from the pane's:\n%r\n%r" % (model["text"], whole))
    state["done"] = True
    pyatspi.Registry.stop()
    return False

def give_up():
    if not state["done"]:
        state["errors"].append("timed out: pane %s, pressed %s" % (state["pane"] is not None, state["pressed"]))
        pyatspi.Registry.stop()
    return False

pyatspi.Registry.registerEventListener(on_text, "object:text-changed:insert", "object:text-changed:delete")
GLib.timeout_add(100, step)
GLib.timeout_add(30000, give_up)
pyatspi.Registry.start()
if state["errors"]:
    for e in state["errors"]:
        print("AT-SPI: " + e)
    sys.exit(1)
print("AT-SPI: pane found as 'Build output', %d insertions and %d removals heard, text, range, caret and selection read back" % (model["inserts"], model["removes"]))
READER

cat > "$work/session.sh" <<SESSION
#!/usr/bin/env bash
set -euo pipefail
cd "$work/project"
# Qt turns its bridge on by itself only when a desktop asks for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
QT_QPA_PLATFORM=xcb "$build/forgekit" &
pid=\$!
status=0
"$python" "$work/reader.py" || status=\$?
kill "\$pid" 2>/dev/null || true
wait "\$pid" 2>/dev/null || true
exit \$status
SESSION
chmod +x "$work/session.sh"
xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$work/session.sh"
