#!/usr/bin/env bash
# The installed tool in a real X window: install the build into a temporary
# prefix, start bin/forgekit with the xcb platform on a copy of the example
# script under Xvfb, take a screenshot, untick two boxes with the keyboard
# (Tab into the list, Space, Down, Space), make the window wider, close it
# with Esc and check that those ticks were written back and the width kept in the
# per-user settings (of a settings directory of the step's own), and that a
# second start opens that wide.
set -euo pipefail
source "$(dirname "$0")/../lib/installed-build.sh"
for f in bin/forgekit share/applications/org.forgekit.Forgekit.desktop share/icons/hicolor/48x48/apps/org.forgekit.Forgekit.png; do
  [ -e "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

cp -r "$root/examples" "$work/examples"
# Select values the tool would write back differently, so the check below
# sees which ones it wrote: only the ticks changed in the window.
sed -i 's/^Select=yes$/Select=YES/; s/^Select=no$/Select=none/' "$work/examples/Forgekit.ini"
# What the file must hold afterwards: the first two targets (hello and
# broken, both ticked) unticked by Space, every other byte kept, the ticks
# nobody changed as written.
awk '/^Select=/ && n < 2 { n++; print "Select=no"; next } { print }' "$work/examples/Forgekit.ini" > "$work/expected.ini"

cat > "$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
work=$1
source "$2/.ci/window.sh"
cd "$work/examples"
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
QT_QPA_PLATFORM=xcb PATH="$work/prefix/bin:$PATH" "$work/prefix/bin/forgekit" &
pid=$!
win=$(forgekit_window "$pid" 10) || { echo "no Forgekit window"; kill "$pid" 2>/dev/null || true; exit 1; }
sleep 0.5
xprop -id "$win" WM_CLASS > "$work/wm_class"
import -window root "$work/screenshot.png"
# Tab from Build past Exit into the list; Space flips the focused row's box,
# Down moves to the next row.
xdotool key --delay 150 Tab Tab space Down space
sleep 0.3
# A real resize through the X server: the window takes it and keeps it.
eval "$(xdotool getwindowgeometry --shell "$win")"
echo $((WIDTH + 100)) > "$work/wider"
xdotool windowsize --sync "$win" $((WIDTH + 100)) "$HEIGHT"
sleep 0.3
forgekit_close_with_esc "$pid" "$win"
# A second start opens at the kept width.
QT_QPA_PLATFORM=xcb PATH="$work/prefix/bin:$PATH" "$work/prefix/bin/forgekit" &
pid=$!
win=$(forgekit_window "$pid" 10) || { echo "no Forgekit window at the second start"; kill "$pid" 2>/dev/null || true; exit 1; }
sleep 0.3
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "$WIDTH" > "$work/reopened"
forgekit_close_with_esc "$pid" "$win"
SESSION
chmod +x "$work/session.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$work/session.sh" "$work" "$root"

[ -s "$work/screenshot.png" ] || { echo "no screenshot"; exit 1; }
identify "$work/screenshot.png"
if [ -n "${FORGEKIT_SCREENSHOT:-}" ]; then cp "$work/screenshot.png" "$FORGEKIT_SCREENSHOT"; fi

if ! cmp -s "$work/expected.ini" "$work/examples/Forgekit.ini"; then
  echo "write-back differs from what was expected:"
  diff "$work/expected.ini" "$work/examples/Forgekit.ini" || true
  exit 1
fi
settings="$work/state/forgekit/window.conf"
if ! grep -q "^Size=@Size($(cat "$work/wider") " "$settings" 2>/dev/null; then
  echo "the wider window's size is not in $settings:"
  cat "$settings" 2>/dev/null || true
  exit 1
fi
# Docks match the desktop entry's StartupWMClass with the window's class.
grep -q '"org.forgekit.Forgekit"' "$work/wm_class" || { echo "the window's class is not the desktop entry's: $(cat "$work/wm_class")"; exit 1; }
if [ "$(cat "$work/reopened")" != "$(cat "$work/wider")" ]; then
  echo "the second start is $(cat "$work/reopened") wide, not the kept $(cat "$work/wider")"
  exit 1
fi
echo "real window: shown with the class org.forgekit.Forgekit, screenshot taken, two boxes unticked with Space, made wider, closed with Esc, those ticks and the size kept, the second start as wide"
