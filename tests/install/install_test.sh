#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `cmake --install` does for a user, and checks the
# result: the files a desktop needs and their validators' verdict, the manual pages against --help,
# the installed converter at work, and the installed window run twice by an ordinary user from its
# read-only folder. Then makes the two Debian packages of the same build and has lintian judge them.
#   install_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail

build=$1
source=$2
version=$3
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# Everything in its GNU place.
app_id=org.tarnwick.tarnwick
expected=(
    bin/tarnwick
    bin/tarnwick-cli
    share/applications/$app_id.desktop
    share/metainfo/$app_id.metainfo.xml
    share/icons/hicolor/scalable/apps/tarnwick.svg
    share/icons/hicolor/48x48/apps/tarnwick.png
    share/icons/hicolor/128x128/apps/tarnwick.png
    share/icons/hicolor/256x256/apps/tarnwick.png
    share/man/man1/tarnwick-cli.1.gz
    share/man/man1/tarnwick.1.gz
    share/doc/tarnwick/LICENSE
    share/doc/tarnwick/README.md
    share/doc/tarnwick/copyright
    share/doc/tarnwick/changelog.gz
    share/doc/tarnwick-cli/copyright
    share/doc/tarnwick-cli/changelog.gz
    share/tarnwick/lz4.s
    share/tarnwick/engine.s
    share/tarnwick/engine_tables.inc
    share/tarnwick/fly.s
    share/tarnwick/fly.cfg
    share/tarnwick/map.inc
    share/tarnwick/video.inc
)
for file in "${expected[@]}"; do
    [ -s "$prefix/$file" ] || fail "not installed: $file"
done
for program in tarnwick tarnwick-cli; do
    [ -x "$prefix/bin/$program" ] || fail "not executable: bin/$program"
done
grep -q '^MIT License' "$prefix/share/doc/tarnwick/LICENSE" || fail "LICENSE is not the MIT licence"

# Each PNG icon is as large as the folder it lies in says (width and height from the PNG header).
for size in 48 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/tarnwick.png
    header=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')
    side="0 0 $((size >> 8)) $((size & 255))"
    [ "$header" = "$side $side" ] || fail "$size px icon has the header $header"
done

# The desktop entry and the AppStream file as the desktop's own tools judge them.
desktop=$prefix/share/applications/$app_id.desktop
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate refused $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused $metainfo"
grep -qx 'MimeType=image/bmp;image/png;image/jpeg;' "$desktop" || fail "desktop entry lacks the BMP, PNG and JPEG types"
grep -qx 'Categories=Graphics;Development;' "$desktop" || fail "desktop entry lacks its categories"
grep -qx 'Exec=tarnwick %f' "$desktop" || fail "desktop entry does not start tarnwick"
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -s "$prefix/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "no icon named $icon_name"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the AppStream file does not name the desktop entry"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the AppStream file lacks release $version"
grep -q '<url type="homepage">https://' "$metainfo" || fail "the AppStream file names no home page"
grep -q '<url type="bugtracker">https://' "$metainfo" || fail "the AppStream file names no bug tracker"
grep -q '<developer id="[a-z.]*">' "$metainfo" && grep -q '<developer_name>.' "$metainfo" ||
    fail "the AppStream file names no developer"
screenshot=$(sed -n 's|.*<image>.*/\(docs/[^<]*\)</image>.*|\1|p' "$metainfo")
[ -n "$screenshot" ] && [ -s "$source/$screenshot" ] || fail "the screenshot is no picture from docs/: $screenshot"

# The manual pages: well-formed roff that man formats without a warning at 80 columns.
for name in tarnwick tarnwick-cli; do
    gz=$prefix/share/man/man1/$name.1.gz
    gzip -t "$gz" || fail "$name.1.gz is no gzip file"
    warnings=$(zcat "$gz" | groff -man -ww -z 2>&1) || fail "groff failed on the manual page of $name"
    [ -z "$warnings" ] || fail "groff warns about the manual page of $name: $warnings"
    warnings=$(MANWIDTH=80 man --warnings -l "$gz" 2>&1 >/dev/null) || fail "man failed on $name.1.gz"
    [ -z "$warnings" ] || fail "man warns about the manual page of $name: $warnings"
done
# Every command and option of the converter's --help is documented in its page.
cli=$prefix/bin/tarnwick-cli
page=$work/tarnwick-cli.1
zcat "$prefix/share/man/man1/tarnwick-cli.1.gz" >"$page"
help=$("$cli" --help)
for option in $(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u); do
    grep -qF -- "\\-\\-${option#--}" "$page" || fail "the manual page lacks $option"
done
for command in $(sed -n 's/^  tarnwick-cli \([a-z][a-z]*\) .*/\1/p' <<<"$help" | sort -u); do
    grep -qx "\\.SS \"tarnwick\\\\-cli $command\"" "$page" || fail "the manual page lacks the command $command"
done

# The installed converter: its version when its help offers one, and a conversion.
if grep -q -- '--version' <<<"$help"; then
    [ "$("$cli" --version | head -n 1)" = "tarnwick-cli $version" ] ||
        fail "tarnwick-cli --version does not start with 'tarnwick-cli $version'"
    "$cli" --version | grep -q '^License MIT: ' || fail "tarnwick-cli --version names no licence"
fi
"$cli" convert "$source/samples/track.bmp" --vram "$work/vram.bin" --palette "$work/palette.bin" >"$work/convert.out" ||
    fail "the installed tarnwick-cli could not convert a sample"
[ "$(stat -c %s "$work/vram.bin" 2>/dev/null)" = 65536 ] || fail "the installed converter wrote no VRAM image"
grep -q '^tiles: [0-9]' "$work/convert.out" || fail "the installed converter did not report its tiles"
# A project the installed converter writes holds the installed engine's very files.
if ! command -v ca65 >/dev/null; then
    echo "cc65 is not installed: the converter was built without its console program"
elif "$cli" rom "$source/samples/track.bmp" --out "$work/game.sfc" --project "$work/project" --quiet; then
    for file in engine.s engine_tables.inc fly.s fly.cfg; do
        cmp -s "$work/project/$file" "$prefix/share/tarnwick/$file" ||
            fail "the project's $file is not the installed share/tarnwick/$file"
    done
else
    fail "the installed tarnwick-cli could not write a ROM's project"
fi

# The window answers --help and --version without a display.
window_help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$prefix/bin/tarnwick" --help) ||
    fail "tarnwick --help failed"
grep -q '^Usage: tarnwick ' <<<"$window_help" || fail "tarnwick --help shows no usage: $window_help"
[ "$(env -u DISPLAY QT_QPA_PLATFORM=xcb "$prefix/bin/tarnwick" --version | head -n 1)" = "tarnwick $version" ] ||
    fail "tarnwick --version does not start with 'tarnwick $version'"

# The installed window, run as an ordinary user (nobody, when the test runs as root) from the
# read-only folder it was installed to: it keeps its settings in the user's configuration folder.
home=$work/home
mkdir -p "$home"
chmod 755 "$work" "$prefix"
chmod a-w "$prefix/bin"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
settings=$home/.config/tarnwick/tarnwick.ini

# Starts the window, waits until it closes on SIGTERM as its close box does, ends it that way and
# prints its exit code.
run_window() {
    env -u XDG_CONFIG_HOME HOME="$home" "${as_user[@]}" "$prefix/bin/tarnwick" >"$work/window.out" 2>"$work/window.err" &
    local pid=$! waited=0
    # The program handles SIGTERM once its window is shown: bit 15 of the caught-signal mask.
    while [ $waited -lt 600 ]; do
        local caught
        caught=$(sed -n 's/^SigCgt:\s*//p' "/proc/$pid/status" 2>/dev/null || true)
        [ -n "$caught" ] && (((16#$caught >> 14) & 1)) && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
        waited=$((waited + 1))
    done
    kill -TERM "$pid" 2>/dev/null || true
    local code=0
    wait "$pid" || code=$?
    echo "$code"
}

code=$(run_window)
[ "$code" = 0 ] || fail "first run of the installed window ended with $code: $(cat "$work/window.err")"
grep -q $'^Dlg_LoadPalette.FileName=palette.bin\r$' "$settings" 2>/dev/null ||
    fail "the first run left no settings in $settings"
# The second run must find what the first left: a dialog's file name changed in between comes back.
# (Rewritten in place, so that the file stays the user's.)
sed 's/^Dlg_LoadPalette.FileName=palette.bin\r$/Dlg_LoadPalette.FileName=remembered.bin\r/' "$settings" >"$work/edited" &&
    cat "$work/edited" >"$settings" || fail "cannot edit $settings"
code=$(run_window)
[ "$code" = 0 ] || fail "second run of the installed window ended with $code: $(cat "$work/window.err")"
grep -q $'^Dlg_LoadPalette.FileName=remembered.bin\r$' "$settings" 2>/dev/null ||
    fail "the second run did not keep what the first remembered"
[ ! -e "$prefix/bin/tarnwick.ini" ] || fail "a settings file was written beside the installed program"

# The Debian packages of this build: lintian at its default level, without an error or a warning;
# the converter's package needs neither Qt nor ICU, and the window's brings the converter along.
if command -v lintian >/dev/null; then
    # What is built is packaged as it is: CPack would first build the Makefile generator's
    # "preinstall" target (the whole project, while other tests run); Ninja's name has none.
    (cd "$build" && cpack -G DEB -B "$work/deb" -D CPACK_CMAKE_GENERATOR=Ninja >"$work/cpack.log" 2>&1) ||
        fail "cpack failed: $(cat "$work/cpack.log")"
    debs=("$work"/deb/tarnwick_*.deb "$work"/deb/tarnwick-cli_*.deb)
    for deb in "${debs[@]}"; do
        [ -s "$deb" ] || fail "no package $deb"
    done
    # (As root lintian says that it should not run as root; only its verdict on the packages counts.)
    lintian --fail-on error,warning "${debs[@]}" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
    cli_depends=$(dpkg-deb -f "$work"/deb/tarnwick-cli_*.deb Depends)
    grep -Eqi 'qt|icu' <<<"$cli_depends" && fail "tarnwick-cli depends on Qt or ICU: $cli_depends"
    dpkg-deb -c "$work"/deb/tarnwick-cli_*.deb | grep -q ' ./usr/bin/tarnwick$' && fail "tarnwick-cli carries the window"
    grep -q "tarnwick-cli (= $version)" <<<"$(dpkg-deb -f "$work"/deb/tarnwick_*.deb Depends)" ||
        fail "tarnwick does not depend on tarnwick-cli $version"
    # A build with debug information (Debug, RelWithDebInfo) ships it apart, in -dbgsym packages
    # found by build ID.
    if grep -q '^set(CPACK_DEBIAN_DEBUGINFO_PACKAGE "ON")$' "$build/CPackConfig.cmake"; then
        for program in tarnwick tarnwick-cli; do
            dbgsym=$(compgen -G "$work/deb/$program-dbgsym_*.ddeb" | head -n 1 || true)
            if [ -z "$dbgsym" ]; then
                fail "no debug package for $program"
                continue
            fi
            id=$(readelf -n "$build/$( [ $program = tarnwick ] && echo source/app/tarnwick || echo source/cli/tarnwick-cli)" |
                sed -n 's/^ *Build ID: //p')
            dpkg-deb -c "$dbgsym" | grep -q "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug$" ||
                fail "the debug package of $program lacks build ID $id"
            dpkg-deb -c "$work"/deb/${program}_*.deb | grep -q ' ./usr/lib/debug' &&
                fail "the package $program carries its debug files itself"
        done
    fi
else
    echo "lintian is not installed: the packages were not checked" >&2
    failures=$((failures + 1))
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed and checked in $prefix"
