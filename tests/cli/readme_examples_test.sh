#!/usr/bin/env bash
# The README's examples run as pasted. From the converter's heading to "Development", a block marked
# `sh` holds commands only and a block marked `text` right after it shows what they print: in a
# checkout whose build/release holds the converter under test, the README's scratch-folder set-up
# is run, then every `sh` block in order in that folder; each line of a `text` block must be a line
# of its commands' output, every line of a `sh` block must start with a command the shell knows, and
# the checkout gains no file. (The assembler block is left to ReadmeGame_test, which saves the
# files it needs first.)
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

# The blocks of the range, each opened by a line "@@ KIND" (sh, text, or other for the rest).
blocks=$(awk '/^## The converter/ { on = 1 } /^## Development/ { on = 0 }
              on && /^```/ { if (inside) { inside = 0; next }
                             inside = 1; kind = substr($0, 4); if (kind != "sh" && kind != "text") kind = "other"
                             print "@@ " kind; next }
              on && inside { print }' "$source/README.md")
# The set-up: the first sh block, the one that puts the converter on PATH.
setup=$(awk '/^@@ / { if (found) exit; block = ""; next } { block = block $0 "\n" }
             /^export PATH=/ { found = 1 } END { if (found) printf "%s", block }' <<<"$blocks")
grep -q '^export PATH=' <<<"$setup" || { echo "FAIL: no set-up block in the README" >&2; exit 1; }

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# The set-up runs as written, with its scratch folder moved below this test's own.
scratch=$work/scratch
script=${setup//\/tmp\/tarnwick-try/$scratch}
examples=0
kind=""
body=""
output=""
ran=no
finish_block() {
    case $kind in
    sh)
        ran=no
        case $body in *"export PATH="*) return 0 ;; esac
        case $body in ca65\ *) return 0 ;; esac
        local line first
        while IFS= read -r line; do
            [ -n "$line" ] || continue
            first=${line%% *}
            (cd "$checkout" && eval "$script" >/dev/null && type -t "$first" >/dev/null) ||
                fail "a line of a sh block that no shell runs: $line"
        done <<<"$body"
        # Each command of the block must succeed, not only the last.
        if ! output=$(cd "$checkout" && eval "$script" >/dev/null && set -e && eval "$body" 2>&1); then
            fail "$body: $output"
        fi
        examples=$((examples + 1))
        ran=yes
        ;;
    text)
        [ $ran = yes ] || return 0
        local want
        while IFS= read -r want; do
            [ -n "$want" ] || continue
            grep -qxF -- "$want" <<<"$output" || fail "the commands did not print '$want' but: $output"
        done <<<"$body"
        ran=no
        ;;
    *) ran=no ;;
    esac
}
while IFS= read -r line; do
    if [[ $line == "@@ "* ]]; then
        finish_block
        kind=${line#@@ }
        body=""
    else
        body+="$line"$'\n'
    fi
done <<<"$blocks"
finish_block

[ "$examples" -ge 5 ] || fail "only $examples example blocks found"
after=$(cd "$checkout" && find . | sort)
[ "$before" = "$after" ] || fail "the examples wrote into the checkout: $(diff <(echo "$before") <(echo "$after"))"
for file in vram.bin tilemap.bin palette.bin map.bmp track.pal track.vram track.inc track.sfc fit.bmp fit.vram; do
    [ -s "$scratch/$file" ] || fail "the examples did not write $file"
done
[ $failures -eq 0 ] || exit 1
echo "$examples README example blocks ran in $scratch"
