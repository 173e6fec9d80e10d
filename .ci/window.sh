# Shared by the CI steps that drive a real Forgekit window under Xvfb; source
# it inside the X session.

# Prints the id of PID's visible Forgekit window once it shows. Fails when
# PID ends first or nothing shows within SECONDS.
forgekit_window() {
  local pid=$1 seconds=$2 win="" i
  for ((i = 0; i < seconds * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || return 1
    win=$(xdotool search --onlyvisible --name '^Forgekit - script by ' 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && { echo "$win"; return 0; }
    sleep 0.1
  done
  return 1
}

# Presses Esc in window WIN and waits up to ten seconds for PID to end; gives
# PID's exit status, or 1 (after killing it) when it does not close.
forgekit_close_with_esc() {
  local pid=$1 win=$2 i
  # Esc goes in through XTEST to the focused window. Sending it to the window
  # itself (key --window) fails with BadWindow whenever the dialog closes on
  # the key press before the key release is sent.
  xdotool windowfocus --sync "$win"
  xdotool key Escape
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "Forgekit did not close on Esc"
    kill "$pid"
    return 1
  fi
  wait "$pid"
}
