#!/usr/bin/env bash
# The Debian package: built by CPack with Debian's hardening flags, its control
# data and contents checked, installed by apt into a freshly bootstrapped root
# (or, where none can be made, by dpkg into an empty one), and its desktop
# entry, AppStream metainfo, icons and manual pages checked by their
# validators. lintian's findings, down to the pedantic ones, are printed; only
# its errors fail.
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
mkdir -p "$build"
log=$build/package-build.log
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFORGEKIT_TESTS=OFF -DFORGEKIT_BENCH=OFF >"$log" 2>&1 || { cat "$log"; fail "configure failed"; }
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target package >>"$log" 2>&1 || { tail -n 40 "$log"; fail "build failed"; }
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
# Qt's Wayland platform is a plugin no library pulls in.
case "$(control Recommends)" in *qt6-wayland*) ;; *) fail "Recommends lacks qt6-wayland: $(control Recommends)" ;; esac

id=org.forgekit.Forgekit
expected=(
  ./usr/bin/forgekit ./usr/bin/forgekit-log
  ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml
  ./usr/share/mime/packages/$id.xml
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

# The files as the package holds them, for the checks on this side.
files=$build/contents
dpkg-deb --extract "$deb" "$files"
for bin in forgekit forgekit-log; do
  file "$files/usr/bin/$bin" | grep -q ', stripped' || fail "$bin is not stripped"
  if readelf --section-headers "$files/usr/bin/$bin" | grep -qE ' \.comment | \.note '; then
    fail "$bin keeps the .comment or .note section"
  fi
done

# A fresh root: a minimal system bootstrapped from this machine's apt sources,
# into which apt installs the package and fetches its dependencies from the
# archive, so a dependency the binaries need but Depends lacks shows here.
# Inside, the tool must start, the log client must answer, and a purge must
# leave none of its files. Where no such root can be made (no mmdebstrap, not
# root, no archive), dpkg installs into an empty root instead, with the
# dependencies knowingly unmet.
cp -r examples "$build/example"
cat >"$build/in-root.sh" <<'INROOT'
set -eu
fail() { echo "in the fresh root: $*" >&2; exit 1; }
[ "$(dpkg-query -W -f='${Status}' forgekit)" = "install ok installed" ] || fail "forgekit is not installed"
for bin in forgekit forgekit-log; do
  if ldd "/usr/bin/$bin" | grep 'not found'; then fail "$bin misses a library"; fi
done
[ "$(forgekit --version)" = "forgekit $(dpkg-query -W -f='${Version}' forgekit)" ] ||
  fail "forgekit --version says '$(forgekit --version)', the package is $(dpkg-query -W -f='${Version}' forgekit)"
cd /tmp/example
[ "$(forgekit --list | wc -l)" -eq "$(sed -n 's/^Items=//p' Forgekit.ini)" ] || { forgekit --list; fail "forgekit --list does not list the example's targets"; }
# The installed pair end to end: a step's forgekit-log reaches the run's output.
set +e
XDG_RUNTIME_DIR=/tmp forgekit --run --only logger >/tmp/run.out 2>&1
run_status=$?
set -e
[ "$run_status" -eq 0 ] && grep -qx 'logger: hello from the log channel' /tmp/run.out &&
  grep -qx 'logger: and one from standard input' /tmp/run.out || { cat /tmp/run.out; fail "the logger step's text did not come through forgekit-log"; }
# No display here: the offscreen platform. A missing plugin, font or library
# ends the window at once; one that still runs after three seconds came up.
set +e
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp timeout 3 forgekit >/tmp/forgekit.out 2>&1
status=$?
env -u FKPIPE XDG_RUNTIME_DIR=/tmp forgekit-log hello 2>/tmp/log-client.txt
log_status=$?
set -e
[ "$status" -eq 124 ] || { cat /tmp/forgekit.out; fail "forgekit ended with $status before three seconds"; }
[ "$log_status" -eq 1 ] && grep -q '^forgekit-log: ' /tmp/log-client.txt ||
  fail "forgekit-log without a build: exit $log_status, $(cat /tmp/log-client.txt)"
# The desktop knows the build script: the MIME database gives Forgekit.ini
# its own type and the desktop's default for that type is Forgekit. The
# desktop's own tools answer (xdg-mime through gio, as under GNOME), from
# the caches that the MIME and desktop-entry triggers made at install.
[ "$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype /tmp/example/Forgekit.ini)" = text/x-forgekit-script ] ||
  fail "xdg-mime says Forgekit.ini is '$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype /tmp/example/Forgekit.ini)'"
cp /tmp/example/Forgekit.ini /tmp/other.ini
[ "$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype /tmp/other.ini)" != text/x-forgekit-script ] ||
  fail "any .ini file is taken for a build script"
grep -q 'text/x-forgekit-script' /usr/share/mime/packages/org.forgekit.Forgekit.xml /usr/share/mime/subclasses ||
  fail "the MIME database does not know text/x-forgekit-script"
grep -qx 'text/x-forgekit-script text/plain' /usr/share/mime/subclasses || fail "text/x-forgekit-script is no text/plain"
[ "$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query default text/x-forgekit-script)" = org.forgekit.Forgekit.desktop ] ||
  fail "the default for text/x-forgekit-script is '$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query default text/x-forgekit-script)'"
dpkg -L forgekit | while read -r f; do [ -d "$f" ] || echo "$f"; done >/tmp/owned
dpkg --purge forgekit >/dev/null
while read -r f; do [ ! -e "$f" ] || fail "$f is left after the purge"; done </tmp/owned
echo "installed with its dependencies from the archive; Forgekit.ini is text/x-forgekit-script and Forgekit its default; forgekit --version and --list answered; --run carried the logger step's forgekit-log text; the window came up offscreen; forgekit-log without a build said why; the purge removed all $(wc -l </tmp/owned) files"
INROOT

sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && sources+=("$f")
done
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
rm -f "$build/root-ready"
rootlog=$build/fresh-root.log
if [ "$(id -u)" -eq 0 ] && command -v mmdebstrap >/dev/null && [ -n "$suite" ] && [ ${#sources[@]} -gt 0 ]; then
  # The first hook runs once the bare system is there: past it, a failure is
  # the package's, not the bootstrap's.
  if mmdebstrap --variant=apt --format=null \
       --customize-hook="touch '$build/root-ready'" \
       --customize-hook="copy-in '$deb' '$build/in-root.sh' '$build/example' /tmp" \
       --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends shared-mime-info desktop-file-utils xdg-utils libglib2.0-bin" \
       --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends '/tmp/$(basename "$deb")'" \
       --customize-hook="chroot \"\$1\" sh /tmp/in-root.sh >'$build/in-root.out'" \
       "$suite" /dev/null "${sources[@]}" >"$rootlog" 2>&1; then
    echo "fresh root ($suite, bootstrapped by mmdebstrap): $(tail -n 1 "$build/in-root.out")"
    fresh_done=1
  elif [ -e "$build/root-ready" ]; then
    tail -n 30 "$rootlog"
    fail "the package failed in the fresh root (the whole log is $rootlog)"
  else
    echo "fresh root: could not be bootstrapped (see $rootlog); installing into an empty root instead"
  fi
fi
if [ -z "${fresh_done:-}" ]; then
  empty=$build/root
  mkdir -p "$empty/var/lib/dpkg/info" "$empty/var/lib/dpkg/updates" "$empty/var/lib/dpkg/triggers"
  touch "$empty/var/lib/dpkg/status" "$empty/var/lib/dpkg/available"
  dpkg --root="$empty" --log="$build/dpkg.log" --force-depends --force-not-root -i "$deb" >"$build/dpkg-install.log" 2>&1 ||
    { cat "$build/dpkg-install.log"; fail "dpkg could not install it into $empty"; }
  [ "$(dpkg-query --admindir="$empty/var/lib/dpkg" -W -f='${Status}' forgekit)" = "install ok installed" ] ||
    fail "dpkg does not list it as installed"
  for f in "${expected[@]}"; do [ -e "$empty/${f#./}" ] || fail "not installed: $f"; done
  for bin in forgekit forgekit-log; do
    if ldd "$empty/usr/bin/$bin" | grep 'not found'; then fail "$bin misses a library"; fi
  done
  echo "empty root: dpkg installed all files; the binaries find their libraries on this system"
fi

share=$files/usr/share
desktop-file-validate "$share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx "StartupWMClass=$id" "$share/applications/$id.desktop" || fail "the desktop entry has no StartupWMClass=$id"
grep -qx "MimeType=text/x-forgekit-script;" "$share/applications/$id.desktop" || fail "the desktop entry does not name the build script's type"
# The MIME file as a database of its own: update-mime-database reads it and
# puts the literal name and the subclass where every desktop looks them up.
mkdir -p "$build/mime/packages"
cp "$share/mime/packages/$id.xml" "$build/mime/packages/"
XDG_DATA_HOME="$build" update-mime-database "$build/mime" 2>&1 | { ! grep .; } || fail "update-mime-database complains about $id.xml"
grep -q '^[0-9]*:text/x-forgekit-script:Forgekit.ini:cs' "$build/mime/globs2" || fail "globs2 lacks Forgekit.ini: $(cat "$build/mime/globs2")"
grep -qx 'text/x-forgekit-script text/plain' "$build/mime/subclasses" || fail "the type is no text/plain"
echo "desktop entry: StartupWMClass and MimeType right; the MIME file gives Forgekit.ini its own type, a kind of text/plain"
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
# The page and the program agree: every option that `forgekit --help` lists
# has an entry under OPTIONS, every exit status it names one under EXIT STATUS.
help=$("$files/usr/bin/forgekit" --help)
section() { awk -v from="$1" -v to="$2" '$0 == from { on = 1; next } $0 == to { on = 0 } on' "$build/forgekit.txt"; }
man_options=$(section OPTIONS 'THE BUILD SCRIPT')
man_exits=$(section 'EXIT STATUS' 'SEE ALSO')
help_options=$(grep -E '^  -' <<<"$help" | sed -E 's/^  //; s/  .*//' | grep -oE -- '--?[A-Za-z][-A-Za-z]*')
[ -n "$help_options" ] || fail "forgekit --help lists no options"
for opt in $help_options; do
  grep -qE -- "^ {7}(-[A-Za-z], )?$opt([ ,]|\$)" <<<"$man_options" || fail "forgekit(1) has no entry for $opt under OPTIONS"
done
help_exits=$(sed -n '/^Exit status/,$p' <<<"$help" | grep -oE '\b[0-9]{1,3}\b' | sort -un)
[ -n "$help_exits" ] || fail "forgekit --help names no exit status"
for code in $help_exits; do
  grep -qE "^ {7}([0-9]+, )*$code(,|\$)" <<<"$man_exits" || fail "forgekit(1) has no entry for exit status $code"
done
echo "man --warnings: no findings for forgekit(1) and forgekit-log(1); forgekit(1) has all $(wc -w <<<"$help_options") options and $(wc -w <<<"$help_exits") exit statuses of forgekit --help"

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
cmake --build "$build" --target draw_icons >>"$log" 2>&1 || fail "draw_icons does not build"
mkdir -p "$build/redrawn"
"$build/draw_icons" "$build/redrawn"
for f in "$build"/redrawn/*; do
  cmp -s "$f" "src/res/$(basename "$f")" || fail "src/res/$(basename "$f") is not what draw_icons draws"
done
echo "icons: src/res/icon_* are what draw_icons draws"

echo "-- lintian"
lintian_out=$(lintian --display-info --display-experimental --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true)
echo "${lintian_out:-no findings}"
if grep -q '^E:' <<<"$lintian_out"; then fail "lintian reports errors"; fi
echo "package: built, installed, validated"
