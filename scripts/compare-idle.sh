#!/usr/bin/env bash
# The idle shares of two builds, for a before-and-after: each round runs both
# builds' editor rows and the plain windows they are compared with, in turn
# on one CPU (the quietest at the round's start; the build first in a round
# alternates, and so does the order within a build), each process with its X
# server on that CPU (see idle-share.sh). Prints each round, then per build
# the medians of every row and of the editor's cost above its plain window
# (the median of each round's difference), and the change of that cost from
# build A to build B. A round takes about 14 s a row (STRATOLUME_IDLE_SECONDS
# shortens the measured 10 s).
#   compare-idle.sh BENCH_A BENCH_B [ROUNDS] [PAIRS]
#   PAIRS: a comma list of 1200 (worst weather, 1200 px), 600 (worst, 600 px),
#   still (still sky against the window never repainted, 600 px); all three
#   by default. ROUNDS: 5.
#   e.g. compare-idle.sh /tmp/bench-before build/bench/stratolume_bench 5 1200,600
set -euo pipefail

if [[ $# -lt 2 || $# -gt 4 ]]; then
    awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0" >&2
    exit 2
fi
builds=("$1" "$2")
rounds=${3:-5}
pairs=${4:-1200,600,still}
for program in "${builds[@]}"; do
    [[ -x "$program" ]] || { echo "compare-idle: $program is not a program" >&2; exit 2; }
done
command -v xvfb-run > /dev/null || { echo "compare-idle: needs xvfb-run" >&2; exit 2; }
source "$(dirname "$0")/idle-share.sh"

# Each pair: the editor's row, the plain window's row, and a label.
names=()
for pair in ${pairs//,/ }; do
    case $pair in
        1200) names+=("editor-1200 plain-1200 worst weather, 1200 px") ;;
        600) names+=("editor-600 plain-600 worst weather, 600 px") ;;
        still) names+=("still-600 bare-600 still sky, 600 px (window never repainted)") ;;
        *) echo "compare-idle: no pair $pair (1200, 600, still)" >&2; exit 2 ;;
    esac
done

figures=$(mktemp)
trap 'rm -f "$figures"' EXIT

for round in $(seq 1 "$rounds"); do
    cpu=$(quiet_cpu)
    builds_order=(0 1)
    ((round % 2 == 0)) && builds_order=(1 0)
    line="round $round, cpu ${cpu:-any}:"
    for b in "${builds_order[@]}"; do
        for entry in "${names[@]}"; do
            read -r editor plain _ <<< "$entry"
            rows=("$editor" "$plain")
            ((round % 2 == 0)) && rows=("$plain" "$editor")
            for name in "${rows[@]}"; do
                value=$(idle_share "${builds[$b]}" "$name" "$cpu")
                echo "$((b + 1)) $round $name ${value:-}" >> "$figures"
                line+=" $((b + 1)):$name=${value:--}"
            done
        done
    done
    echo "$line"
done

# The median over the rounds of one build's row, or of the difference of
# two rows (editor less plain) taken round by round.
row_median() { # build, row
    awk -v b="$1" -v n="$2" '$1 == b && $3 == n && NF == 4 { print $4 }' "$figures" | median
}
above() { # build, editor row, plain row: per round, then the median
    awk -v b="$1" -v e="$2" -v p="$3" '
        $1 == b && NF == 4 && $3 == e { ev[$2] = $4 }
        $1 == b && NF == 4 && $3 == p { pv[$2] = $4 }
        END { for (r in ev) if (r in pv) print r, ev[r] - pv[r] }' "$figures"
}

echo
echo "Medians over $rounds rounds, % of a core (build 1: ${builds[0]}, build 2: ${builds[1]}); load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-80s %-10s %-10s %s\n' "" "build 1" "build 2" "change"
for entry in "${names[@]}"; do
    read -r editor plain label <<< "$entry"
    for name in "$editor" "$plain"; do
        printf '%-80s %-10s %-10s\n' "$name" "$(row_median 1 "$name")" "$(row_median 2 "$name")"
    done
    a=$(above 1 "$editor" "$plain" | awk '{ print $2 }' | median)
    b=$(above 2 "$editor" "$plain" | awk '{ print $2 }' | median)
    # The change of the editor's own cost, round by round.
    change=$(join <(above 1 "$editor" "$plain" | sort) <(above 2 "$editor" "$plain" | sort) | awk '{ print $3 - $2 }' | median)
    printf '%-80s %-10s %-10s %s\n' "editor's own cost above the plain window, $label (points)" "$a" "$b" "$change"
done
