#!/usr/bin/env bash
# check_package.sh SOURCE_DIR BUILD_DIR HOMEPAGE APP_ID VERSION
#
# Configures a Release build of the program alone in BUILD_DIR, packs it
# with cpack -G DEB, and checks the package: its control data (name,
# version, dependencies), its files, an unsanitized and hardened program
# that starts and shows the same version, and the desktop entry and
# AppStream metadata as unpacked into a scratch root.
set -euo pipefail
source_dir=$1
build_dir=$2
homepage=$3
app_id=$4
version=$5

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

start=$SECONDS
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DOSTREL_SANITIZE=OFF \
    -DOSTREL_BUILD_TESTS=OFF -DOSTREL_BUILD_BENCH=OFF -DOSTREL_BUILD_PROBE=OFF \
    -DOSTREL_BUILD_SCREENSHOTS=OFF -DOSTREL_HOMEPAGE="$homepage" >/dev/null
cmake --build "$build_dir" --target ostrel -j2 >/dev/null
rm -f "$build_dir"/ostrel_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
echo "built and packed in $((SECONDS - start)) s"

shopt -s nullglob
debs=("$build_dir"/ostrel_*.deb)
if ((${#debs[@]} != 1)); then
    echo "FAIL: expected one ostrel_*.deb in $build_dir, found ${#debs[@]}" >&2
    exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# ---- Control data ------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ostrel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not '$version'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "Architecture is '$(field Architecture)'"
[ "$(field Homepage)" = "$homepage" ] || fail "Homepage is '$(field Homepage)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

depends=$(field Depends)
echo "Depends: $depends"
# One dependency per line, without version constraints or alternatives.
names=$(tr ',' '\n' <<<"$depends" | sed -e 's/(.*)//' -e 's/|.*//' -e 's/[[:space:]]//g' |
    grep -v '^$' || true)
for package in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins libmnl0 libsqlite3-0 \
    fonts-liberation fonts-wqy-microhei; do
    grep -qx "$package" <<<"$names" || fail "Depends lacks $package"
done
for package in $names; do
    case $package in
    *asan* | *ubsan* | *-dev) fail "Depends names a build-only package: $package" ;;
    esac
done

# ---- Files -------------------------------------------------------------------
listing=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')
for path in /usr/bin/ostrel \
    /usr/share/applications/$app_id.desktop \
    /usr/share/metainfo/$app_id.metainfo.xml \
    /usr/share/icons/hicolor/16x16/apps/$app_id.png \
    /usr/share/icons/hicolor/32x32/apps/$app_id.png \
    /usr/share/icons/hicolor/48x48/apps/$app_id.png \
    /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    /usr/share/doc/ostrel/copyright; do
    grep -qx "$path" <<<"$listing" || fail "package lacks $path"
done
grep -q '/usr/local/' <<<"$listing" && fail "package installs under /usr/local"

# ---- Unpacked into a scratch root ----------------------------------------------
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

binary=$root/usr/bin/ostrel
[ -x "$binary" ] || fail "the program is not executable"
if readelf -d "$binary" | grep -q 'NEEDED.*lib\(a\|ub\)san'; then
    fail "the packed program is linked with the sanitizers"
fi
# PIE, stack protector, fortified functions, RELRO and immediate binding.
# Not control-flow protection: Debian 12's C start files lack the CET mark,
# and the linker keeps it only when every object has it.
if ! command -v hardening-check >/dev/null; then
    fail "hardening-check (package devscripts) is missing"
elif ! hardening-check --nocfprotection "$binary"; then
    fail "hardening-check finds the packed program unhardened"
fi

# The PNG header holds width and height as big-endian words at 16 and 20.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3*256+$4 "x" $7*256+$8}'; }
for size in 16 32 48; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    if [ ! -f "$icon" ]; then
        fail "no icon of ${size} px"
    elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
        fail "the icon of ${size} px is $(png_size "$icon")"
    fi
done
svg=$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg
grep -q '<svg' "$svg" || fail "the scalable icon is no SVG"

desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the entry"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not the packed program"
grep -qx "Icon=$app_id" "$desktop" || fail "the entry's icon is not $app_id"

metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metadata"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metadata does not launch $app_id.desktop"
grep -q "<url type=\"homepage\">$homepage</url>" "$metainfo" ||
    fail "the metadata's home page is not $homepage"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata lacks release $version"

# The packed program starts and keeps running until stopped: it finds its
# libraries and its Qt platform. Its first frame reports the About page's
# version line as shown.
status=0
report=$(QT_QPA_PLATFORM=offscreen OSTREL_REPORT_FIRST_FRAME=1 timeout 3 "$binary" 2>&1 >/dev/null) ||
    status=$?
[ "$status" = 124 ] || fail "the packed program ended by itself with status $status"
shown=$(sed -n 's/.*version line "\(.*\)".*/\1/p' <<<"$report")
[ "$shown" = "(Ver $version)" ] || fail "the About page shows '$shown', not '(Ver $version)'"

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
