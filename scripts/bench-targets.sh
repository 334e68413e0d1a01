#!/usr/bin/env bash
# The speed targets, measured on this machine, as one table: the whole chain
# per stereo frame, 32- against 512-sample blocks, the spread over sample
# rates, a 60-second render timed as a user would time it, the memory of the
# longest clip generate makes, and the editor's frames and idle share.
# Benchmark figures are medians of 3 repetitions; render times the median of
# 3 runs (user + system CPU); the idle shares medians of IDLE_ROUNDS rounds
# (5, about 70 s each; see idle-share.sh). The load average is printed with the table: on
# a shared machine the speed drifts by 20 % or more from minute to minute.
#   bench-targets.sh [BUILD_DIR]
set -euo pipefail

build=${1:-build}
bench="$build/bench/stratolume_bench"
tool="$build/tools/stratolume"
for program in "$bench" "$tool"; do
    [[ -x "$program" ]] || { echo "bench-targets: $program is missing; run make build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The median row's value of one column, by its name in the CSV header, of a
# benchmark filter whose runs all have the same counters. A label may hold
# commas, so the columns after it (the counters) are counted from the end.
csv() {
    "$bench" --benchmark_filter="$1" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null
}
column() { # CSV, row name, column name
    awk -F, -v row="\"$2_median\"" -v col="$3" '
        NR == 1 { for (i = 1; i <= NF; ++i) { h = $i; gsub (/"/, "", h); if (h == col) at = i; if (h == "label") label = i }
                  fields = NF; next }
        $1 == row { print (at < label ? $at : $(NF - (fields - at))) }' <<< "$1"
}

rows=()
row() { # measure, target, measured, reached (yes/no/-)
    rows+=("$(printf '%-82s %-10s %-28s %s' "$1" "$2" "$3" "$4")")
}
atMost() { awk -v v="$1" -v t="$2" 'BEGIN { print (v != "" && v + 0 <= t + 0) ? "yes" : "no" }'; }
atLeast() { awk -v v="$1" -v t="$2" 'BEGIN { print (v != "" && v + 0 >= t + 0) ? "yes" : "no" }'; }
nanoseconds() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1e9 }'; }

load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# The whole chain, 48 kHz stereo, 512-sample blocks.
chain=$(csv 'wholeChain/')
for preset in calm worst; do
    target=25
    [[ $preset == worst ]] && target=120
    ns=$(nanoseconds "$(column "$chain" "wholeChain/Chain_$preset" per_frame)")
    row "chain, $preset (ns per frame)" "<= $target" "$ns" "$(atMost "$ns" "$target")"
done

# 32- against 512-sample blocks, side by side in one process.
pairs=$(csv 'ChainBlockPair/')
for preset in calm worst; do
    for kind in steady fading; do
        name="ChainBlockPair/$preset/$kind/iterations:$([[ $kind == steady ]] && echo 600 || echo 150)"
        ratio=$(column "$pairs" "$name" ratio)
        ratio=$(awk -v r="$ratio" 'BEGIN { printf "%.3f", r }')
        # The costs per frame beside the ratio: a ratio also rises when the
        # 512-sample path gets cheaper.
        costs=$(awk -v a="$(column "$pairs" "$name" per_frame_32)" -v b="$(column "$pairs" "$name" per_frame_512)" \
            'BEGIN { printf "%.1f/%.1f ns", a, b }')
        row "32 against 512 samples, $preset, $kind" "<= 1.10" "$ratio ($costs)" "$(atMost "$ratio" 1.10)"
    done
done

# Sample rates from 44.1 to 192 kHz: the largest distance from the middle of
# the range of costs.
rates=$(csv 'ChainRate/')
for preset in calm worst; do
    values=()
    for rate in 44100 48000 96000 192000; do
        values+=("$(column "$rates" "ChainRate/$preset/$rate" per_frame)")
    done
    spread=$(printf '%s\n' "${values[@]}" | awk 'NR == 1 { lo = hi = $1 } { lo = $1 < lo ? $1 : lo; hi = $1 > hi ? $1 : hi }
        END { printf "%.1f", 100 * (hi - lo) / (hi + lo) }')
    row "sample-rate spread, $preset (+/- %)" "<= 10" "$spread" "$(atMost "$spread" 10)"
done

# A render of 60 s of music at 48 kHz stereo, as a user runs it.
"$tool" generate "$work/music.wav" --seconds 60 --rate 48000 > /dev/null
for preset in calm worst; do
    target=500
    [[ $preset == worst ]] && target=150
    seconds=()
    for run in 1 2 3; do
        TIMEFORMAT='%U %S'
        spent=$( { time "$tool" render "$work/music.wav" "$work/out.wav" --weather "$preset" > /dev/null; } 2>&1 )
        seconds+=("$(awk '{ print $1 + $2 }' <<< "$spent")")
    done
    median=$(printf '%s\n' "${seconds[@]}" | sort -g | sed -n 2p)
    factor=$(awk -v s="$median" 'BEGIN { printf "%.0f", (s > 0 ? 60 / s : 0) }')
    row "render 60 s, $preset (x real time, CPU)" ">= $target" "$factor ($median s)" "$(atLeast "$factor" "$target")"
done

# The longest clip generate makes, at its highest rate: written a chunk at a
# time, it needs no more memory than a short one (the whole clip held at once
# would be 900 MB). Peak resident memory, as GNU time reports it.
if [[ -x /usr/bin/time ]]; then
    kilobytes=$( { /usr/bin/time -f '%M' "$tool" generate "$work/long.wav" --seconds 600 --rate 192000 > /dev/null; } 2>&1 | tail -1)
    rm -f "$work/long.wav"
    megabytes=$(awk -v k="$kilobytes" 'BEGIN { printf "%.0f", k / 1024 }')
    row "generate 600 s at 192 kHz, peak memory (MB)" "<= 64" "$megabytes" "$(atMost "$megabytes" 64)"
else
    row "generate 600 s at 192 kHz, peak memory (MB)" "<= 64" "needs /usr/bin/time" "-"
fi

# The editor in the worst weather, software renderer, 1200 pixels wide.
panel=$(csv 'weatherPanelPaint/1200$')
ms=$(awk -v v="$(column "$panel" weatherPanelPaint/1200 real_time)" 'BEGIN { printf "%.2f", v }')
row "editor, weather panel frame at 1200 px (ms)" "<= 3" "$ms" "$(atMost "$ms" 3)"
frame=$(csv 'editorFrame/1200$')
ms=$(awk -v v="$(column "$frame" editorFrame/1200 real_time)" 'BEGIN { printf "%.2f", v }')
row "editor, whole window at 1200 px (ms)" "<= 4" "$ms" "$(atMost "$ms" 4)"

# An open editor's share of a core on a virtual screen, beside that of a
# plain window of the same size that only fills the panel's area with one
# colour 30 times a second (what the framework and the display cost before
# the editor draws anything) and of one never repainted. One row a process
# (the message loop it stops cannot run again), each process and its X server
# on one CPU; the rows run in turn over IDLE_ROUNDS rounds (5), the order
# reversed every other round, each round on the CPU quietest at its start.
# The medians are given, and the editor's own cost as the median over the
# rounds of its share less the plain window's in the same round.
idle_rows=(editor-1200 plain-1200 editor-600 plain-600 still-600 bare-600 settings-1200)
if command -v xvfb-run > /dev/null; then
    source "$(dirname "$0")/idle-share.sh"
    declare -A idle
    for round in $(seq 1 "${IDLE_ROUNDS:-5}"); do
        cpu=$(quiet_cpu)
        order=("${idle_rows[@]}")
        ((round % 2 == 0)) && order=($(printf '%s\n' "${idle_rows[@]}" | tac))
        for name in "${order[@]}"; do
            idle[$name,$round]=$(idle_share "$bench" "$name" "$cpu")
        done
    done
    # A row's median over the rounds; of a difference, the median of the
    # differences of each round.
    idle_median() { for round in $(seq 1 "${IDLE_ROUNDS:-5}"); do echo "${idle[$1,$round]}"; done | { grep . || true; } | median; }
    idle_above() {
        for round in $(seq 1 "${IDLE_ROUNDS:-5}"); do
            if [[ -n "${idle[$1,$round]}" && -n "${idle[$2,$round]}" ]]; then
                awk -v a="${idle[$1,$round]}" -v b="${idle[$2,$round]}" 'BEGIN { print a - b }'
            fi
        done | median
    }
    for variant in "editor-600 worst weather, 600 px" "editor-1200 worst weather, 1200 px" "still-600 still sky, 600 px" \
        "settings-1200 settings open over the worst weather, 1200 px"; do
        read -r name label <<< "$variant"
        percent=$(idle_median "$name")
        row "editor idle, $label (% of a core)" "<= 5" "$percent" "$(atMost "$percent" 5)"
    done
    # For comparison, no target.
    row "  plain window repainted as often, 600 px (%)" "-" "$(idle_median plain-600)" "-"
    row "  plain window repainted as often, 1200 px (%)" "-" "$(idle_median plain-1200)" "-"
    row "  plain window never repainted, 600 px (%)" "-" "$(idle_median bare-600)" "-"
    above=$(idle_above editor-1200 plain-1200)
    row "editor's own cost above the plain window, worst weather, 1200 px (points)" "<= 1.0" "$above" "$(atMost "$above" 1.0)"
    above=$(idle_above editor-600 plain-600)
    row "editor's own cost above the plain window, worst weather, 600 px (points)" "<= 0.5" "$above" "$(atMost "$above" 0.5)"
    row "  editor's own cost above the window never repainted, still sky, 600 px (points)" "-" "$(idle_above still-600 bare-600)" "-"
else
    row "editor idle (% of a core)" "<= 5" "needs xvfb-run" "-"
fi

echo "Speed targets on $(uname -n), $(nproc) cores; load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after"
printf '%-82s %-10s %-28s %s\n' "measure" "target" "measured" "reached"
printf '%s\n' "${rows[@]}"
