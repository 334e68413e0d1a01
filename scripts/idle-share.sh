# Sourced by bench-targets.sh and compare-idle.sh: an open window's share of
# a core (the benchmarks editorIdle and idleFloor), measured so that two rows
# can be compared. Each measurement runs the benchmark program and its X
# server (xvfb-run) together on one CPU: left to the scheduler, the same row
# moved by a point or more from run to run (see the header of
# bench/EditorBench.cpp). Rows that are compared run in turn on the same CPU,
# the quietest one when the round starts.

# The benchmark filter of a row by its short name.
idle_filter() {
    case $1 in
        editor-1200) echo 'editorIdle/width:1200/still:0/settings:0/' ;;
        editor-600) echo 'editorIdle/width:600/still:0/settings:0/' ;;
        still-600) echo 'editorIdle/width:600/still:1/settings:0/' ;;
        settings-1200) echo 'editorIdle/width:1200/still:0/settings:1/' ;;
        plain-1200) echo 'idleFloor/width:1200/frames:1/' ;;
        plain-600) echo 'idleFloor/width:600/frames:1/' ;;
        bare-600) echo 'idleFloor/width:600/frames:0/' ;;
        *) echo "idle-share: no row $1" >&2; return 1 ;;
    esac
}

# The CPU that was busy least over half a second (by /proc/stat), or nothing
# where that cannot be read.
quiet_cpu() {
    [[ -r /proc/stat ]] || return 0
    { grep '^cpu[0-9]' /proc/stat; sleep 0.5; grep '^cpu[0-9]' /proc/stat; } | awk '
        { busy = $2 + $3 + $4 + $7 + $8 + $9 }
        seen[$1]++ { d = busy - first[$1]; if (best == "" || d < least) { best = $1; least = d } ; next }
        { first[$1] = busy }
        END { sub (/^cpu/, "", best); print best }'
}

# One row's share of a core in percent, measured on the given CPU (none: where
# the scheduler puts it). Prints nothing when the run fails.
idle_share() { # bench, row, cpu
    local filter pin=()
    filter=$(idle_filter "$2") || return 1
    [[ -n "$3" ]] && command -v taskset > /dev/null && pin=(taskset -c "$3")
    # The counter is the last column; the label before it holds commas.
    "${pin[@]}" xvfb-run -a "$1" --benchmark_filter="$filter" --benchmark_format=csv 2> /dev/null |
        awk -F, '/^"(editorIdle|idleFloor)/ { printf "%.2f", $NF }'
}

# The median of the numbers on standard input, or nothing.
median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.2f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
