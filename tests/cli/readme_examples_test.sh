#!/usr/bin/env bash
# The README's converter examples run as written: in a checkout whose build/release holds the
# converter under test, the scratch-folder set-up is run, then every example command of the
# converter's sections in the scratch folder; the output lines shown under a command must be what it
# printed, and the checkout gains no file.
#   readme_examples_test.sh CLI SOURCE_DIR
set -euo pipefail
cli=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
checkout=$work/checkout
mkdir -p "$checkout/build/release/source/cli"
ln -s "$cli" "$checkout/build/release/source/cli/tarnwick-cli"
ln -s "$source/samples" "$checkout/samples"
before=$(cd "$checkout" && find . | sort)

# The code blocks without a language between the converter's heading and "Fitting any picture".
blocks=$(awk '/^## The converter/ { on = 1 } /^## Fitting any picture/ { on = 0 }
              on && /^```/ { if (inside) inside = 0; else { inside = 1; tagged = ($0 != "```") }
                             print "@@"; next }
              on && inside && !tagged { print }' "$source/README.md")
# The set-up: the block that puts the converter on PATH.
setup=$(awk '/^@@$/ { if (found) exit; block = ""; next } { block = block $0 "\n" }
             /^export PATH=/ { found = 1 } END { if (found) printf "%s", block }' <<<"$blocks")
grep -q '^export PATH=' <<<"$setup" || { echo "FAIL: no set-up block in the README" >&2; exit 1; }

failures=0
# The set-up runs as written, with its scratch folder moved below this test's own.
scratch=$work/scratch
script=${setup//\/tmp\/tarnwick-try/$scratch}
commands=0
pending=""
expected=()
run_pending() {
    [ -n "$pending" ] || return 0
    local out want
    if ! out=$(cd "$checkout" && eval "$script" >/dev/null && eval "$pending" 2>&1); then
        echo "FAIL: $pending" >&2
        failures=$((failures + 1))
    fi
    for want in "${expected[@]}"; do
        grep -qxF -- "$want" <<<"$out" || { echo "FAIL: $pending did not print $want: $out" >&2; failures=$((failures + 1)); }
    done
    commands=$((commands + 1))
    pending=""
    expected=()
}
while IFS= read -r line; do
    if [[ $line == @@ || $line == export\ * || $line == mkdir\ * ]]; then
        run_pending
    elif [[ $line =~ ^(tarnwick-cli|cat)\  && $line != *[\[\|]*\]* && $line != *PICTURE* ]]; then
        run_pending
        pending=$line
    elif [ -n "$pending" ]; then
        expected+=("$line")
    fi
done <<<"$blocks"
run_pending

[ "$commands" -ge 4 ] || { echo "FAIL: only $commands example commands found" >&2; failures=$((failures + 1)); }
after=$(cd "$checkout" && find . | sort)
[ "$before" = "$after" ] || { echo "FAIL: the examples wrote into the checkout: $(diff <(echo "$before") <(echo "$after"))" >&2; failures=$((failures + 1)); }
for file in vram.bin tilemap.bin palette.bin map.bmp track.pal track.vram track.inc; do
    [ -s "$scratch/$file" ] || { echo "FAIL: the examples did not write $file" >&2; failures=$((failures + 1)); }
done
[ $failures -eq 0 ] || exit 1
echo "$commands README examples ran in $scratch"
