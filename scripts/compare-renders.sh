#!/usr/bin/env bash
# Renders the same clips through two builds of the `stratolume` tool and
# compares their audio byte for byte (the format and the sample data; the
# header's other chunks may differ between builds): every preset at host blocks of 512, 37
# and 32 samples, two weather timelines (fades that wake idle units and start
# thunder again) at 512, 31 and 7 with a ringing tail, and the worst and calm
# weather at 44.1 and 96 kHz. A change meant to keep the sound bit for bit
# (a faster form of the same arithmetic) must leave every file identical.
# Prints each render that differs and fails when one does.
#   compare-renders.sh [--seconds S] OLD_TOOL NEW_TOOL
#   compare-renders.sh --self-test TOOL   the tool against itself, and a
#                                         planted difference caught
set -euo pipefail

seconds=20
if [[ "${1:-}" == "--self-test" ]]; then
    tool=$(realpath "$2")
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    bash "$0" --seconds 2 "$tool" "$tool" > "$work/same.txt" || { cat "$work/same.txt"; echo "a tool differs from itself"; exit 1; }
    # A build whose renders differ: every render at 99 % mix.
    printf '#!/usr/bin/env bash\nif [[ "$1" == render ]]; then exec "%s" "$@" --mix 99; fi\nexec "%s" "$@"\n' "$tool" "$tool" > "$work/other"
    chmod +x "$work/other"
    if bash "$0" --seconds 2 "$tool" "$work/other" > "$work/differs.txt"; then
        echo "a planted difference was not caught"
        exit 1
    fi
    grep -q '^differs: worst, 48000 Hz, blocks of 512$' "$work/differs.txt" || { cat "$work/differs.txt"; echo "the differing render is not named"; exit 1; }
    echo "self-test passed"
    exit 0
fi
if [[ "${1:-}" == "--seconds" ]]; then
    seconds=$2
    shift 2
fi
if [[ $# -ne 2 ]]; then
    awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0" >&2
    exit 2
fi
old=$1
new=$2
for program in "$old" "$new"; do
    [[ -x "$program" ]] || { echo "compare-renders: $program is not a program" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for rate in 48000 44100 96000; do
    "$new" generate "$work/clip$rate.wav" --seconds "$seconds" --rate "$rate" > /dev/null
done
# Times as fractions of the clip, so that every fade lies within it.
at() { awk -v s="$seconds" -v f="$1" 'BEGIN { printf "%.3f", s * f }'; }
cat > "$work/wake.json" << EOF
[{"at": 0, "weather": "calm"}, {"at": $(at 0.1), "weather": "worst"}, {"at": $(at 0.5), "weather": "cold"}, {"at": $(at 0.75), "weather": "calm"}]
EOF
cat > "$work/thunder.json" << EOF
[{"at": 0, "weather": "thunderstorm"}, {"at": $(at 0.2), "weather": "snow"}, {"at": $(at 0.5), "weather": "thunderstorm"}, {"at": $(at 0.8), "weather": "fog-night"}]
EOF

# The presets the tool names in its help text.
presets=$("$new" --help | awk '/^Presets:/ { on = 1; next } on && NF { print $1 }')
[[ -n "$presets" ]] || { echo "compare-renders: no presets in $new --help" >&2; exit 2; }

# The format fields of a WAV file's fmt chunk and its sample data, as one
# stream of bytes.
wav_audio() { # file
    local file=$1 offset=12 id size
    while :; do
        id=$(dd if="$file" bs=1 skip="$offset" count=4 2> /dev/null)
        size=$(od -An --endian=little -t u4 -j $((offset + 4)) -N 4 "$file" | tr -d ' ')
        [[ -n "$size" ]] || return 1
        case "$id" in
            "fmt ") tail -c +$((offset + 9)) "$file" | head -c 16 ;;
            data)
                tail -c +$((offset + 9)) "$file" | head -c "$size"
                return 0
                ;;
        esac
        offset=$((offset + 8 + size + (size & 1)))
    done
}

differs=0
compared=0
# Both builds render at once, one to a core.
compare() { # label, input clip, render options...
    local label=$1 input=$2
    shift 2
    rm -f "$work/old.wav" "$work/new.wav"
    "$old" render "$input" "$work/old.wav" "$@" > /dev/null 2>&1 &
    local pid=$! failed=0
    "$new" render "$input" "$work/new.wav" "$@" > /dev/null 2>&1 || failed=1
    wait "$pid" || failed=1
    compared=$((compared + 1))
    if [[ $failed -eq 1 ]]; then
        echo "fails: $label"
        differs=$((differs + 1))
    elif ! wav_audio "$work/old.wav" > "$work/old.audio" || ! wav_audio "$work/new.wav" > "$work/new.audio" \
        || ! cmp -s "$work/old.audio" "$work/new.audio"; then
        echo "differs: $label"
        differs=$((differs + 1))
    fi
}
for preset in $presets; do
    for block in 512 37 32; do
        compare "$preset, 48000 Hz, blocks of $block" "$work/clip48000.wav" --weather "$preset" --block "$block"
    done
done
for timeline in wake thunder; do
    for block in 512 31 7; do
        compare "timeline $timeline, blocks of $block" "$work/clip48000.wav" --timeline "$work/$timeline.json" --block "$block" --tail 2
    done
done
for rate in 44100 96000; do
    for preset in worst calm; do
        for block in 512 37; do
            compare "$preset, $rate Hz, blocks of $block" "$work/clip$rate.wav" --weather "$preset" --block "$block"
        done
    done
done

echo "$compared renders compared, $differs differ or fail"
[[ $differs -eq 0 ]]
