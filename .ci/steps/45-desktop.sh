#!/usr/bin/env bash
# The window under a real window manager (openbox) and as a screen reader
# reads it: Xvfb, a session bus with the accessibility bus, then
# desktop_check.py against the installed tool on a copy of the example
# script, once in the default palette and once in a dark one. Screenshots of
# both go to $FORGEKIT_SCREENSHOT_DIR when it is set.
set -euo pipefail
source "$(dirname "$0")/../lib/installed-build.sh"

# A dark palette as the desktop's colour settings give it (Qt reads these
# under a KDE session).
mkdir -p "$work/dark/.config"
cat > "$work/dark/.config/kdeglobals" <<'COLORS'
[Colors:Window]
BackgroundNormal=35,38,41
ForegroundNormal=220,220,220
[Colors:View]
BackgroundNormal=27,30,32
ForegroundNormal=220,220,220
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=220,220,220
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=255,255,255
COLORS

cat > "$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
work=$1 check=$2
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
for _ in $(seq 1 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
status=0
for run in light dark; do
  rm -rf "$work/examples" && cp -r "$work/source-examples" "$work/examples"
  # A settings directory of the run's own: no size kept by an earlier start.
  mkdir -p "$work/$run/.config"
  env=(QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 XDG_CONFIG_HOME="$work/$run/.config" XDG_STATE_HOME="$work/$run/.state"
       PATH="$work/prefix/bin:$PATH")
  if [ "$run" = dark ]; then
    env+=(XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 KDE_FULL_SESSION=true)
  fi
  (cd "$work/examples" && exec env "${env[@]}" "$work/prefix/bin/forgekit") &
  pid=$!
  /usr/bin/python3 "$check" "$work/examples/Forgekit.ini" "$run" || status=1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
done
exit "$status"
SESSION
chmod +x "$work/session.sh"
cp -r "$root/examples" "$work/source-examples"
xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$work/session.sh" "$work" "$root/.ci/steps/desktop_check.py"
echo "desktop: hints, placement, reading, About and a build checked under openbox in two palettes"
