#!/usr/bin/env bash
# scripts/install-deps as its callers meet it: one line per group asked for,
# a usage error for an unknown group, the log's path when apt-get fails, and, for a user who is neither root nor
# has sudo, the exact apt-get line to run and a non-zero exit. That user sees
# an empty package database (DPKG_ADMINDIR), so every package counts as missing
# and nothing is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
fail() { echo "install-deps: $*" >&2; exit 1; }

out=$(scripts/install-deps all)
echo "$out"
[ "$(wc -l <<<"$out")" -eq 3 ] || fail "not one line per group for 'all'"
grep -q '^install-deps: build: ' <<<"$out" && grep -q '^install-deps: tests: ' <<<"$out" &&
  grep -q '^install-deps: ci: ' <<<"$out" || fail "a group's line is missing"
out=$(scripts/install-deps)
[ "$out" = "install-deps: build: nothing missing" ] || fail "without arguments: $out"

set +e
scripts/install-deps nosuchgroup 2>/dev/null
status=$?
set -e
[ "$status" -eq 2 ] || fail "an unknown group gave exit $status, not 2"

# --help is the header comment, down to its last line.
last=$(awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); line = $0 } END { print line }' scripts/install-deps)
[ "$(scripts/install-deps --help | tail -n 1)" = "$last" ] && [ -n "$last" ] ||
  fail "--help does not end with the header's last line"

# When apt-get fails: each group's line says so and the kept log is named. An
# empty package database makes everything missing; an apt-get of our own on
# PATH fails as the real one does, with its words on standard error.
fake=$(mktemp -d)
mkdir "$fake/bin" "$fake/dpkg"
touch "$fake/dpkg/status"
printf '#!/bin/sh\necho "E: Unable to locate package $*" >&2\nexit 100\n' >"$fake/bin/apt-get"
chmod +x "$fake/bin/apt-get"
set +e
DPKG_ADMINDIR="$fake/dpkg" PATH="$fake/bin:$PATH" TMPDIR="$fake" scripts/install-deps build tests >"$fake/out" 2>"$fake/err"
status=$?
set -e
cat "$fake/out" "$fake/err"
[ "$status" -eq 1 ] || fail "a failing apt-get gave exit $status, not 1"
[ "$(grep -c '^install-deps: \(build\|tests\): could not install ' "$fake/out")" -eq 2 ] || fail "not one line per group after the failure"
log=$(sed -n 's/^install-deps: apt-get failed; its output is in //p' "$fake/err")
[ -n "$log" ] && grep -q '^E: Unable to locate package' "$log" || fail "the log named after the failure does not hold apt-get's output"
rm -rf "$fake"

if [ "$(id -u)" -ne 0 ] || su nobody -s /bin/sh -c 'command -v sudo' >/dev/null 2>&1; then
  echo "install-deps: the check without root and sudo needs root and no sudo; left out"
  exit 0
fi
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
touch "$empty/status"
chmod -R a+rX "$empty"
set +e
su nobody -s /bin/bash -c "DPKG_ADMINDIR='$empty' '$root/scripts/install-deps' build tests" >"$empty/out" 2>"$empty/err"
status=$?
set -e
cat "$empty/out" "$empty/err"
[ "$status" -ne 0 ] || fail "exit 0 without root and sudo"
build_missing=$(sed -n 's/^install-deps: build: missing //p' "$empty/out")
tests_missing=$(sed -n 's/^install-deps: tests: missing //p' "$empty/out")
[[ " $build_missing " == *" qt6-base-dev "* && " $tests_missing " == *" libgtest-dev "* ]] ||
  fail "the groups' lines do not name what is missing"
# The line to run installs exactly what the two groups' lines named.
grep -qxF "install-deps: not root and no sudo; as root, run: apt-get update && apt-get install -y --no-install-recommends $build_missing $tests_missing" "$empty/err" ||
  fail "the apt-get line to run is not printed"
echo "install-deps: lines per group, usage error, the log named when apt-get fails, and the apt-get line for a user without root or sudo"
