#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop reads there: the desktop
# entry, the AppStream metainfo, the icon theme, the message tones, the web module the binary
# opens instead of linking the web engine, and a binary that answers --version and --help
# without a display.
#
#     check-install.sh <build folder>
set -euo pipefail
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "check-install: $*" >&2; exit 1; }

desktop="$prefix/share/applications/com.vemlo.Tessarin.desktop"
metainfo="$prefix/share/metainfo/com.vemlo.Tessarin.metainfo.xml"
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop"
appstreamcli validate --no-net --pedantic "$metainfo"
grep -q '^Name\[zh_CN\]=' "$desktop" || fail "the desktop entry has no Chinese name"

for size in 16 22 24 32 48 64 128 256 512; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/com.vemlo.Tessarin.png"
    # A PNG's header holds its width and height at bytes 16 to 23.
    [ "$(python3 -c 'import struct, sys; h = open(sys.argv[1], "rb").read(24); print("%dx%d" % struct.unpack(">II", h[16:24]) if h[:8] == b"\x89PNG\r\n\x1a\n" else "")' "$png")" = "${size}x${size}" ] \
        || fail "icon $png is not a ${size}x${size} PNG"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/com.vemlo.Tessarin.svg" || fail "no SVG icon"
for tone in 1 2 3 4; do
    [ -s "$prefix/share/tessarin/messages/MessageTone$tone.wav" ] || fail "message tone $tone missing"
done

binary="$prefix/bin/tessarin"
module="$prefix/lib/tessarin/tessarin-web.so"
[ -f "$module" ] || fail "no web module at $module"
# Read into variables first: grep -q ends at its first match, and the writer's broken pipe would
# fail the pipeline under pipefail (an instrumented module lists enough symbols for that).
needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
binary_needs=$(needed "$binary")
module_needs=$(needed "$module")
module_symbols=$(nm -D --defined-only "$module")
grep -q WebEngine <<<"$binary_needs" && fail "the binary links the web engine"
grep -q libQt6WebEngineWidgets <<<"$module_needs" || fail "the web module does not link the web engine"
for entry in tessarin_make_document_page tessarin_make_moment_link_page; do
    grep -qw "$entry" <<<"$module_symbols" || fail "the web module has no entry $entry"
done

# No display, and a platform that would need one: an answer that started the window would fail.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$binary" --version)
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -1)
[ "$version" = "Tessarin $release" ] || fail "--version said '$version', the metainfo's release is $release"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$binary" --help | grep -q -- '--version' \
    || fail "--help does not list --version"
if env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$binary" --no-such-option 2>/dev/null; then
    fail "an unknown option was accepted"
fi
echo "check-install: installed and checked in $prefix"
