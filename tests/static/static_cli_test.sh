#!/usr/bin/env bash
# Builds the converter as a user's Release build links it (statically, when the static libspng is
# there) and holds it against the test build's converter: the same bytes, messages and exit codes
# for 8-bit BMPs, a palette PNG and a fitted true-colour PNG.
#   static_cli_test.sh TEST_CLI SOURCE_DIR STATIC_BUILD_DIR STATIC_SPNG
set -euo pipefail

reference=$1
source=$2
build=$3
static_spng=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_GUI=OFF \
    -DTARNWICK_TESTS=OFF -DTARNWICK_STATIC_SPNG="$static_spng" >"$work/configure.log"
cmake --build "$build" --target tarnwick-cli >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
static=$build/source/cli/tarnwick-cli

if [ -f "$static_spng" ]; then
    # No program interpreter: nothing is loaded at start.
    if readelf -lW "$static" | grep -q INTERP; then fail "tarnwick-cli is not linked statically"; fi
else
    echo "no static libspng at $static_spng: the converter loads the shared libraries"
fi

# Runs one command with both converters in folders of their own; outputs, messages and exit code
# must agree byte for byte.
same() {
    local name=$1
    shift
    for side in reference static; do
        local program=$reference
        [ $side = static ] && program=$static
        mkdir -p "$work/$name/$side"
        (cd "$work/$name/$side" && set +e && "$program" "$@" >stdout 2>stderr; echo $? >status)
    done
    diff -r "$work/$name/reference" "$work/$name/static" >/dev/null || {
        fail "$name: the converters differ"
        diff -r "$work/$name/reference" "$work/$name/static" | head -20 >&2
    }
}

outputs=(--vram m.vram --tilemap m.tilemap --palette m.palette --report m.json)
same track convert "$source/samples/track.bmp" "${outputs[@]}"
same overflow convert "$source/samples/overflow.bmp" "${outputs[@]}"
same not_a_picture convert "$source/tests/static/static_cli_test.sh"
"$reference" render --out "$work/track.png" --vram "$work/track/reference/m.vram" \
    --palette "$work/track/reference/m.palette" >/dev/null
same palette_png convert "$work/track.png" "${outputs[@]}"
convert -seed 7 -size 160x120 plasma:fractal "$work/plasma.png"
same fit_png fit "$work/plasma.png" "${outputs[@]}" --out m.bmp
grep -q '^tiles: ' "$work/fit_png/static/stdout" || fail "fit printed no result"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)" >&2; exit 1; }
echo "static converter agrees with the test build"
