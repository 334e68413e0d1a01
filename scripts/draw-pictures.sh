#!/usr/bin/env bash
# Draws the README's pictures (docs/*.png) with `stratolume screenshot`, each
# with the very command that made it, so that redrawing them after an editor
# change is one run and a new picture is one line of the table below: its file
# name, then the words after `stratolume screenshot` (split at spaces, so no
# word may hold one: JSON weathers are written without spaces). Every line
# names its width and language, since the tool's default language is the
# system's.
#   draw-pictures.sh [TOOL] [OUT_DIR]          draws them all into OUT_DIR
#   draw-pictures.sh --check [TOOL] [OUT_DIR]  draws them into a temporary
#       folder and names each that differs from OUT_DIR's byte for byte, is
#       missing there or fails to draw, and each picture in OUT_DIR the table
#       lacks; fails when it names one
#   draw-pictures.sh --self-test TOOL          the table against docs/, and a
#       planted difference, a missing and an unlisted picture caught
# TOOL defaults to build/tools/stratolume, OUT_DIR to docs (both in this
# repository).
set -euo pipefail

table() {
    cat << 'TABLE'
editor-thunderstorm.png          --width 600  --lang en --weather thunderstorm
editor-clear-night.png           --width 600  --lang en --weather {"temperature":9,"cloud":10,"wind":1,"gust":2,"isDay":false}
editor-heavy-snow.png            --width 600  --lang en --weather snow
editor-400-en.png                --width 400  --lang en --weather storm
editor-400-ja.png                --width 400  --lang ja --weather snow
editor-1200-en.png               --width 1200 --lang en --weather heatwave
editor-1200-ja.png               --width 1200 --lang ja --weather rain
editor-tooltip-ja.png            --width 600  --lang ja --weather storm --tooltip storm
editor-depth-marks.png           --width 600  --lang en --weather snow --depth cold=0,rain=200,snow=150,night=40
editor-audition-storm.png        --width 600  --lang en --audition storm
editor-audition-settings.png     --width 600  --lang en --audition storm --settings
editor-audition-settings-ja.png  --width 600  --lang ja --audition storm --settings
editor-settings-ja.png           --width 600  --lang ja --settings
editor-settings-400-en.png       --width 400  --lang en --settings
editor-settings-1200-ja.png      --width 1200 --lang ja --settings
editor-depths-en.png             --width 600  --lang en --depths --depth rain=150
editor-depths-ja.png             --width 600  --lang ja --depths --depth rain=150
editor-depths-400-en.png         --width 400  --lang en --depths --depth rain=150
TABLE
}

root=$(cd "$(dirname "$0")/.." && pwd)
usage() { awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0" >&2; }

names=()
commands=()
while read -r name words; do
    [[ -n "$name" ]] || continue
    names+=("$name")
    commands+=("$words")
done < <(table)

# Draws the picture of table row $1 to $2 with tool $3; the tool's messages go
# to standard output, its complaints to standard error.
draw() { # row, output, tool
    local words
    read -ra words <<< "${commands[$1]}"
    "$3" screenshot "${words[@]}" "$2" < /dev/null
}

listed() { # file name
    local name
    for name in "${names[@]}"; do
        [[ "$name" == "$1" ]] && return 0
    done
    return 1
}

# Prints "no command: NAME" for each picture in folder $1 the table lacks;
# fails when there is one.
unlisted() { # folder
    local file found=0
    for file in "$1"/*.png; do
        [[ -e "$file" ]] || continue
        if ! listed "$(basename "$file")"; then
            echo "no command: $(basename "$file")"
            found=1
        fi
    done
    [[ $found -eq 0 ]]
}

mode=draw
case "${1:-}" in
    --check) mode=check; shift ;;
    --self-test) mode=self-test; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) usage; exit 2 ;;
esac

if [[ $mode == self-test ]]; then
    [[ $# -eq 1 ]] || { usage; exit 2; }
    tool=$(realpath "$1")
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    fail() { echo "self-test: $*"; exit 1; }
    diff <(printf '%s\n' "${names[@]}" | sort) <(cd "$root/docs" && printf '%s\n' *.png | sort) \
        || fail "the table and docs/ name other pictures (< table, > docs/)"
    bash "$0" "$tool" "$work/drawn" > "$work/draw.txt" 2>&1 || { cat "$work/draw.txt"; fail "drawing failed"; }
    bash "$0" --check "$tool" "$work/drawn" > "$work/same.txt" || { cat "$work/same.txt"; fail "a picture differs from itself"; }
    # A picture changed, one gone and one the table lacks.
    cp "$work/drawn/editor-400-en.png" "$work/drawn/editor-thunderstorm.png"
    rm "$work/drawn/editor-heavy-snow.png"
    cp "$work/drawn/editor-400-en.png" "$work/drawn/editor-unlisted.png"
    if bash "$0" --check "$tool" "$work/drawn" > "$work/differs.txt"; then
        cat "$work/differs.txt"
        fail "the planted differences were not caught"
    fi
    printf '%s\n' "differs: editor-thunderstorm.png" "missing: editor-heavy-snow.png" "no command: editor-unlisted.png" > "$work/expected.txt"
    grep -v '^[0-9]* pictures drawn' "$work/differs.txt" | diff "$work/expected.txt" - \
        || fail "the check names other pictures than the planted ones"
    echo "self-test passed"
    exit 0
fi

[[ $# -le 2 ]] || { usage; exit 2; }
tool=${1:-$root/build/tools/stratolume}
folder=${2:-$root/docs}
[[ "$tool" == */* ]] || tool=$(command -v "$tool" || echo "$tool")
[[ -x "$tool" && -f "$tool" ]] || { echo "draw-pictures: $tool is not a program" >&2; exit 2; }

if [[ $mode == draw ]]; then
    mkdir -p "$folder"
    failed=0
    for row in "${!names[@]}"; do
        draw "$row" "$folder/${names[$row]}" "$tool" || { echo "fails: ${names[$row]}" >&2; failed=1; }
    done
    unlisted "$folder" >&2 || { echo "draw-pictures: add a line for each to the table in $0" >&2; failed=1; }
    exit $failed
fi

[[ -d "$folder" ]] || { echo "draw-pictures: $folder is not a folder" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
found=0
for row in "${!names[@]}"; do
    name=${names[$row]}
    if ! draw "$row" "$work/$name" "$tool" > /dev/null 2> "$work/errors.txt"; then
        echo "fails: $name ($(tr '\n' ' ' < "$work/errors.txt"))"
        found=$((found + 1))
    elif [[ ! -f "$folder/$name" ]]; then
        echo "missing: $name"
        found=$((found + 1))
    elif ! cmp -s "$work/$name" "$folder/$name"; then
        echo "differs: $name"
        found=$((found + 1))
    fi
done
unlisted "$folder" > "$work/unlisted.txt" || true
cat "$work/unlisted.txt"
found=$((found + $(wc -l < "$work/unlisted.txt")))
if [[ $found -eq 0 ]]; then
    echo "${#names[@]} pictures drawn, all identical to those in $folder"
else
    echo "${#names[@]} pictures drawn, $found named above"
fi
[[ $found -eq 0 ]]
