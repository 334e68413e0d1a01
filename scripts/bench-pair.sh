#!/usr/bin/env bash
# Runs the same benchmarks from two builds in turn, the order reversed every
# other round, so that both see the same minutes of a machine whose speed
# drifts; a figure from one run of one build says little on a shared
# machine. Each round takes each build's median of 3 repetitions; the last
# lines give, per benchmark and build, the median and the lowest value over
# the rounds of the real time and of every counter (a slow minute can lift
# a few rounds of either build by 20 % or more; the lowest value is what a
# quiet minute gives).
#   bench-pair.sh [--rounds N] FILTER BENCH_A BENCH_B
#   e.g. bench-pair.sh 'ChainBlockPair/(calm|worst)/steady' /tmp/bench-before build/bench/stratolume_bench
set -euo pipefail

rounds=4
if [[ "${1:-}" == "--rounds" ]]; then
    rounds=$2
    shift 2
fi
if [[ $# -ne 3 ]]; then
    awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0" >&2
    exit 2
fi
filter=$1
builds=("$2" "$3")
for program in "${builds[@]}"; do
    [[ -x "$program" ]] || { echo "bench-pair: $program is not a program" >&2; exit 2; }
done

figures=$(mktemp)
trap 'rm -f "$figures"' EXIT

# One build's medians as lines "benchmark build measure value", one
# benchmark at a time (the CSV format needs the same counters in every row
# of a run). A label may hold commas, so the columns after it are counted
# from the end.
medians() { # build index
    local name
    while read -r name; do
        "${builds[$1]}" --benchmark_filter="^$(sed 's/[][\\.^$*+?(){}|]/\\&/g' <<< "$name")\$" \
            --benchmark_repetitions=3 --benchmark_report_aggregates_only=true --benchmark_format=csv 2> /dev/null |
            awk -F, -v build="$(($1 + 1))" '
                NR == 1 { for (i = 1; i <= NF; ++i) { h[i] = $i; gsub (/"/, "", h[i]); if (h[i] == "label") label = i }
                          fields = NF; next }
                $1 ~ /_median"$/ {
                    name = $1; gsub (/"/, "", name); sub (/_median$/, "", name)
                    print name, build, "real_time", $3
                    for (i = label + 3; i <= fields; ++i) {
                        v = $(NF - (fields - i))
                        if (v != "") print name, build, h[i], v
                    }
                }'
    done < <("${builds[$1]}" --benchmark_list_tests --benchmark_filter="$filter" 2> /dev/null)
}

for round in $(seq 1 "$rounds"); do
    order=(0 1)
    ((round % 2 == 0)) && order=(1 0)
    for b in "${order[@]}"; do
        medians "$b" | tee -a "$figures" |
            awk -v r="$round" '$1 != last { if (line != "") print line; line = sprintf ("round %s, build %s: %s", r, $2, $1); last = $1 }
                               { line = line " " $3 "=" $4 } END { if (line != "") print line }'
    done
done

echo
echo "Median and lowest over $rounds rounds (build 1: ${builds[0]}, build 2: ${builds[1]})"
while read -r name measure; do
    line=$(printf '%-50s %-16s' "$name" "$measure")
    for build in 1 2; do
        value=$(awk -v n="$name" -v b="$build" -v m="$measure" '$1 == n && $2 == b && $3 == m { print $4 }' "$figures" |
            sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1] }')
        line+=$(printf '  %s: %-12s lowest %-12s' "$build" ${value:-"-" "-"})
    done
    echo "$line"
done < <(awk '{ print $1, $3 }' "$figures" | awk '!seen[$0]++')
