# Sourced by the steps that run the installed tool in a real X window:
# installs the packages they need, builds the tree ($FORGEKIT_XVFB_BUILD, by
# default build-ci) and installs it into a temporary prefix. Sets root, build
# and work (a temporary directory removed at exit, with the install in
# $work/prefix).
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${FORGEKIT_XVFB_BUILD:-$root/build-ci}

"$root/scripts/install-deps" build ci
[ -d "$build" ] || { cmake -S "$root" -B "$build" -G Ninja >/dev/null; }
cmake --build "$build" -j "$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
