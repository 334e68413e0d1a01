#!/usr/bin/env bash
# The speed targets, measured on this machine, as one table: the whole chain
# per stereo frame, 32- against 512-sample blocks, the spread over sample
# rates, a 60-second render timed as a user would time it, the memory of the
# longest clip generate makes, and the editor's frames and idle share.
# Benchmark figures are medians of 3 repetitions; render times the median of
# 3 runs (user + system CPU). The load average is printed with the table: on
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
    rows+=("$(printf '%-50s %-10s %-28s %s' "$1" "$2" "$3" "$4")")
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

# An open editor's share of a core, on a virtual screen: one variant a
# process (the message loop it stops cannot run again).
for variant in "600 0 0 worst weather, 600 px" "1200 0 0 worst weather, 1200 px" "600 1 0 still sky, 600 px" \
    "1200 0 1 settings open over the worst weather, 1200 px"; do
    read -r width still settings label <<< "$variant"
    if command -v xvfb-run > /dev/null; then
        out=$(xvfb-run -a "$bench" --benchmark_filter="editorIdle/width:$width/still:$still/settings:$settings/" --benchmark_format=csv 2>/dev/null)
        # The counter is the last column; the label before it holds commas.
        percent=$(awk -F, '/editorIdle/ { printf "%.1f", $NF }' <<< "$out")
        row "editor idle, $label (% of a core)" "<= 5" "$percent" "$(atMost "$percent" 5)"
    else
        row "editor idle, $label (% of a core)" "<= 5" "needs xvfb-run" "-"
    fi
done
# For comparison, no target: a window of the same size that only fills the
# panel's area with one colour 30 times a second, what the framework and the
# display cost before the editor draws anything, and one never repainted.
for variant in "600 1 repainted as often, 600 px" "1200 1 repainted as often, 1200 px" "600 0 never repainted, 600 px"; do
    read -r width frames label <<< "$variant"
    if command -v xvfb-run > /dev/null; then
        out=$(xvfb-run -a "$bench" --benchmark_filter="idleFloor/width:$width/frames:$frames/" --benchmark_format=csv 2>/dev/null)
        percent=$(awk -F, '/idleFloor/ { printf "%.1f", $NF }' <<< "$out")
        row "  plain window $label (%)" "-" "$percent" "-"
    fi
done

echo "Speed targets on $(uname -n), $(nproc) cores; load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after"
printf '%-50s %-10s %-28s %s\n' "measure" "target" "measured" "reached"
printf '%s\n' "${rows[@]}"
