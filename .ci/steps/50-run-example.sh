#!/usr/bin/env bash
# scripts/run-example as a new user meets it: without a display it says in one
# line how to run it and fails; under Xvfb it builds, installs and shows the
# window on a scratch copy of examples/, and the git tree is the same after.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
scripts/install-deps build ci >/dev/null

fail() { echo "run-example: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

set +e
env -u DISPLAY -u WAYLAND_DISPLAY scripts/run-example >"$work/nodisplay.txt" 2>&1
status=$?
set -e
cat "$work/nodisplay.txt"
[ "$status" -ne 0 ] || fail "exit 0 without a display"
[ "$(wc -l <"$work/nodisplay.txt")" -eq 1 ] || fail "more than one line without a display"
grep -q 'xvfb-run' "$work/nodisplay.txt" || fail "the message does not say how to run it"
echo "without a display: one line, exit $status"

before=$(git status --porcelain=v1 --untracked-files=all)
cat > "$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -euo pipefail
work=$1
source .ci/window.sh
QT_QPA_PLATFORM=xcb scripts/run-example >"$work/run.txt" 2>"$work/run.err" &
pid=$!
# The first run builds the tool: allow it minutes, not seconds.
if ! win=$(forgekit_window "$pid" 600); then
  cat "$work/run.txt" "$work/run.err"; echo "no Forgekit window"; kill "$pid" 2>/dev/null || true; exit 1
fi
sleep 0.5
import -window root "$work/screenshot.png"
if [ -n "${FORGEKIT_SCREENSHOT:-}" ]; then cp "$work/screenshot.png" "$FORGEKIT_SCREENSHOT"; fi
forgekit_close_with_esc "$pid" "$win"
SESSION
chmod +x "$work/session.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$work/session.sh" "$work"
cat "$work/run.txt"
identify "$work/screenshot.png"

# The script's own output is on standard output; the tool's diagnostics go
# to standard error.
last=$(tail -n 1 "$work/run.txt")
case $last in
  "run-example: Forgekit runs in $root/build-example/example-run "*) ;;
  *) fail "its last line does not say where Forgekit runs: $last" ;;
esac
[ -f "$root/build-example/example-run/Forgekit.ini" ] || fail "no scratch copy of the example"
after=$(git status --porcelain=v1 --untracked-files=all)
if [ "$before" != "$after" ]; then
  diff <(echo "$before") <(echo "$after") || true
  fail "git status changed"
fi
echo "run-example under Xvfb: window shown and closed, the tree unchanged"
