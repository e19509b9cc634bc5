#!/usr/bin/env bash
# Builds the Debian packages from a finished build into a scratch folder, unpacks them (dpkg -x,
# nothing is installed on this machine) and checks what a user would get: the desktop entry is
# valid and names an icon that is there, the installed program starts and reports its version, the
# dependencies were found, and the demo server's package holds a working server.
# Usage: check-deb.sh BUILD-DIR VERSION DESKTOP-FILE-VALIDATE
set -euo pipefail
build="$1"
version="$2"
validate="${3:-}"

fail() { echo "check-deb: $*" >&2; exit 1; }
[ -n "$validate" ] && [ -x "$validate" ] || fail "desktop-file-validate is missing (Debian: desktop-file-utils; scripts/setup installs it)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; fail "cpack failed"; }

app="$scratch/out/kalvory_${version}_amd64.deb"
demo="$scratch/out/kalvory-demo-erp_${version}_amd64.deb"
[ -f "$app" ] || { ls "$scratch/out"; fail "no kalvory_${version}_amd64.deb"; }
[ -f "$demo" ] || { ls "$scratch/out"; fail "no kalvory-demo-erp_${version}_amd64.deb"; }

# The control data: name, version, and libraries found by dpkg-shlibdeps.
[ "$(dpkg-deb -f "$app" Package)" = kalvory ] || fail "wrong package name"
[ "$(dpkg-deb -f "$app" Version)" = "$version" ] || fail "package version is not $version"
depends="$(dpkg-deb -f "$app" Depends)"
for lib in libqt6widgets6 libqt6network6 libsqlite3-0 libcups2 libqrencode4 libqt6svg6 adwaita-icon-theme; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

root="$scratch/root"
dpkg -x "$app" "$root"
desktop="$root/usr/share/applications/kalvory.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
"$validate" "$desktop" || fail "the desktop entry is not valid"
grep -qx 'Exec=kalvory' "$desktop" || fail "the desktop entry does not start kalvory"
grep -qx 'Icon=kalvory' "$desktop" || fail "the desktop entry names another icon"
svg="$root/usr/share/icons/hicolor/scalable/apps/kalvory.svg"
png="$root/usr/share/icons/hicolor/256x256/apps/kalvory.png"
grep -q '<svg' "$svg" || fail "the scalable icon is not SVG"
[ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "the 256 px icon is not PNG"

# The installed program starts (no display needed for --version).
out="$("$root/usr/bin/kalvory" --version)" || fail "the installed kalvory did not start"
[ "$out" = "kalvory $version" ] || fail "kalvory --version said \"$out\", not \"kalvory $version\""

# The demo server's own package, and nothing of it in the application's.
[ ! -e "$root/usr/bin/kalvory-demo-erp" ] || fail "the demo server is in the application's package"
dpkg -x "$demo" "$scratch/demo"
"$scratch/demo/usr/bin/kalvory-demo-erp" --help >/dev/null || fail "the packaged demo server does not start"

echo "check-deb: $(basename "$app") and $(basename "$demo") are fine"
