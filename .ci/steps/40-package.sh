#!/usr/bin/env bash
# The Debian package: built by CPack with Debian's hardening flags, its control
# data and contents checked, installed with dpkg into a fresh root, and the
# installed desktop entry, AppStream metainfo, icons and manual pages checked
# by their validators. lintian's findings are printed; only its errors fail.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
scripts/install-deps build ci >/dev/null

fail() { echo "package: $*" >&2; exit 1; }

build=$root/build-package
# As dpkg-buildpackage would build it: the flags of dpkg-buildflags with all
# hardening on. CMake takes no CPPFLAGS, so they go with the C++ flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
rm -rf "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFORGEKIT_TESTS=OFF -DFORGEKIT_BENCH=OFF >"$build.log" 2>&1 || { cat "$build.log"; fail "configure failed"; }
cmake --build "$build" -j "$(nproc)" --target package >>"$build.log" 2>&1 || { tail -n 40 "$build.log"; fail "build failed"; }
unset CXXFLAGS LDFLAGS DEB_BUILD_MAINT_OPTIONS

debs=("$build"/forgekit_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one forgekit_*.deb in $build"
deb=${debs[0]}
echo "-- $(basename "$deb")"
dpkg-deb --info "$deb"

control() { dpkg-deb --field "$deb" "$1"; }
[ "$(control Package)" = forgekit ] || fail "Package is '$(control Package)'"
grep -q '^project(Forgekit VERSION '"$(control Version)"' ' CMakeLists.txt || fail "Version $(control Version) is not the project's"
# The dependencies come from the binaries: Qt's widget library must be among them.
case "$(control Depends)" in *libqt6widgets6*) ;; *) fail "Depends lacks libqt6widgets6: $(control Depends)" ;; esac

id=org.forgekit.Forgekit
expected=(
  ./usr/bin/forgekit ./usr/bin/forgekit-log
  ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/$id.svg
  ./usr/share/man/man1/forgekit.1.gz ./usr/share/man/man1/forgekit-log.1.gz
  ./usr/share/doc/forgekit/copyright ./usr/share/doc/forgekit/changelog.gz
)
for size in 16 24 32 48 64 128 256; do expected+=("./usr/share/icons/hicolor/${size}x$size/apps/$id.png"); done
contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in "${expected[@]}"; do
  grep -qxF "$f" <<<"$contents" || fail "not in the package: $f"
done
echo "contents: all ${#expected[@]} expected files present"

# Its dependencies must be satisfiable from this system's archive.
apt-get --simulate install "$deb" >"$build/apt-simulate.log" 2>&1 || { cat "$build/apt-simulate.log"; fail "apt-get cannot install it"; }

# Installed by dpkg into an empty root: no other package is there, so the
# dependencies are knowingly not met; the files land where dpkg puts them.
fresh=$build/root
mkdir -p "$fresh/var/lib/dpkg/info" "$fresh/var/lib/dpkg/updates" "$fresh/var/lib/dpkg/triggers"
touch "$fresh/var/lib/dpkg/status" "$fresh/var/lib/dpkg/available"
dpkg --root="$fresh" --log="$build/dpkg.log" --force-depends --force-not-root -i "$deb" >"$build/dpkg-install.log" 2>&1 ||
  { cat "$build/dpkg-install.log"; fail "dpkg could not install it into $fresh"; }
[ "$(dpkg-query --admindir="$fresh/var/lib/dpkg" -W -f='${Status}' forgekit)" = "install ok installed" ] || fail "dpkg does not list it as installed"
for f in "${expected[@]}"; do [ -e "$fresh/${f#./}" ] || fail "not installed: $f"; done
for bin in forgekit forgekit-log; do
  file "$fresh/usr/bin/$bin" | grep -q ', stripped' || fail "$bin is not stripped"
  if ldd "$fresh/usr/bin/$bin" | grep -q 'not found'; then ldd "$fresh/usr/bin/$bin"; fail "$bin misses a library"; fi
done
set +e
env -u FKPIPE XDG_RUNTIME_DIR="$build" "$fresh/usr/bin/forgekit-log" hello 2>"$build/log-client.txt"
status=$?
set -e
[ "$status" -eq 1 ] && grep -q '^forgekit-log: no build is running' "$build/log-client.txt" ||
  fail "installed forgekit-log without a build: exit $status, $(cat "$build/log-client.txt")"
echo "installed into $fresh: all files present, binaries stripped, libraries found"

share=$fresh/usr/share
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate"
echo "desktop-file-validate: no findings"
appstreamcli validate --no-net --pedantic "$share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
grep -qx "Icon=$id" "$share/applications/$id.desktop" || fail "the desktop entry names another icon"

for page in forgekit forgekit-log; do
  warnings=$(MANWIDTH=80 man --warnings -l "$share/man/man1/$page.1.gz" 2>&1 >"$build/$page.txt")
  [ -z "$warnings" ] || { echo "$warnings"; fail "man reports problems in $page(1)"; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT 'EXIT STATUS'; do
    grep -q "^$section\$" "$build/$page.txt" || fail "$page(1) has no section $section"
  done
done
grep -q '^THE BUILD SCRIPT$' "$build/forgekit.txt" && grep -q '^FILES$' "$build/forgekit.txt" ||
  fail "forgekit(1) lacks THE BUILD SCRIPT or FILES"
for var in FKBASEDIR FKPIPE INCLUDE LIB PATH; do grep -qw "$var" "$build/forgekit.txt" || fail "forgekit(1) does not mention $var"; done
echo "man --warnings: no findings for forgekit(1) and forgekit-log(1)"

# Every PNG has the size of its folder, and the SVG, rendered at 48 pixels,
# looks like the hand-tuned 48 pixel icon.
for size in 16 24 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$share/icons/hicolor/${size}x$size/apps/$id.png")
  [ "$got" = "${size}x$size" ] || fail "the ${size}x$size icon is $got"
done
rsvg-convert --width=48 --height=48 --output="$build/svg48.png" "$share/icons/hicolor/scalable/apps/$id.svg"
rmse=$(compare -metric RMSE "$build/svg48.png" "$share/icons/hicolor/48x48/apps/$id.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
awk -v e="$rmse" 'BEGIN { exit !(e + 0 < 0.03) }' || fail "the SVG at 48 pixels differs from the 48 pixel icon (RMSE $rmse)"
echo "icons: sizes right; the SVG at 48 pixels differs from the 48 pixel PNG by RMSE $rmse"
# The committed artwork is what the icon program draws, so the SVG and the
# PNGs cannot drift apart by a hand edit.
cmake --build "$build" --target draw_icons >>"$build.log" 2>&1 || fail "draw_icons does not build"
mkdir -p "$build/redrawn"
"$build/draw_icons" "$build/redrawn"
for f in "$build"/redrawn/*; do
  cmp -s "$f" "src/res/$(basename "$f")" || fail "src/res/$(basename "$f") is not what draw_icons draws"
done
echo "icons: src/res/icon_* are what draw_icons draws"

echo "-- lintian"
lintian_out=$(lintian --info --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true)
echo "${lintian_out:-no findings}"
if grep -q '^E:' <<<"$lintian_out"; then fail "lintian reports errors"; fi
echo "package: built, installed into a fresh root, validated"
