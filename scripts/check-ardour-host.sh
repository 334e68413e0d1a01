#!/usr/bin/env bash
# Runs the built VST3 and LV2 in Ardour 7 headless (ardour7-lua with the
# Dummy backend): record a track from the backend's generator, insert the
# plug-in, set the influence, the mix and one depth, render, save; then, in
# a new host process, reopen, check the parameters came back, render again
# and compare (see check-ardour-host.lua). Each host must close its session and exit
# promptly with a normal exit code.
#
# The plug-in never reaches the internet from the host: its name lookups
# meet a resolver shim (LD_PRELOAD) that fails every name at once, and in a
# second round never answers for the outside services' names, where closing
# and exiting must be just as prompt and the exit code as normal.
#
# Usage: check-ardour-host.sh VST3_BUNDLE LV2_BUNDLE RESOLVER_SHIM
set -euo pipefail
vst3="$1"
lv2="$2"
shim="$3"
here="$(cd "$(dirname "$0")" && pwd)"

command -v ardour7-lua > /dev/null || { echo "ardour7-lua is missing: run scripts/install-deps.sh --tests"; exit 1; }

# Longest a host may take from closing its session to its exit, and to
# close the session itself (measured in the Lua driver), in milliseconds.
exit_limit_ms=3000

work="$(mktemp -d "${TMPDIR:-/tmp}/stratolume-ardour-XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The host, the plug-in and its settings see only this run's folders.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/sessions"
unset LV2_PATH VST3_PATH DISPLAY

cp -r "$vst3" "$HOME/.vst3/"
cp -r "$lv2" "$HOME/.lv2/"
# Ardour trusts its VST3 scan cache only for a module older than the cache
# in whole seconds; a module copied this second would be scanned again on
# every start, and a session could open before the scan lists it.
find "$HOME/.vst3" -exec touch -h -d "-1 minute" {} +

fail() { echo "FAIL: $*"; exit 1; }

# A headless Ardour lists only plug-ins already in its caches; its own
# scanner writes the VST3 cache, as the application does when it scans.
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || fail "$scanner is missing"
STRATOLUME_RESOLVER_MODE=fail STRATOLUME_RESOLVER_HOSTS="*" LD_PRELOAD="$shim" \
    LD_LIBRARY_PATH=/usr/lib/ardour7 timeout -k 5 120 "$scanner" -f -q "$HOME/.vst3/Stratolume.vst3" < /dev/null \
    || fail "Ardour's VST3 scanner refuses the bundle"

# The outside services' host names, as the plug-in's real endpoints name
# them. In the hanging case only these never answer: a resolver that hangs
# on internet names still answers "localhost" from the hosts file, which the
# framework's X display probe looks up.
service_hosts="$(sed -n 's/.*{ *"\([a-z0-9.-]*\.[a-z]*\)", *0 *}.*/\1/p' "$here/../source/net/Endpoints.cpp" | paste -sd, -)"
[ -n "$service_hosts" ] || fail "no service host names found in source/net/Endpoints.cpp"

# run_host NAME STEP FORMAT SESSION MODE: one ardour7-lua process; checks it
# passed and that it exited promptly after closing its session.
run_host() {
    local name="$1" step="$2" format="$3" session="$4" mode="$5"
    local folder="$work/runs/$name"
    local log="$folder/$step.log"
    mkdir -p "$folder"
    local hosts="*"
    [ "$mode" = hang ] && hosts="$service_hosts"
    local started ended rc attempt
    for attempt in 1 2; do
        rm -f "$folder/$step-loading"
        started=$(date +%s%N)
        set +e
        # glibc fills freed memory with junk (MALLOC_PERTURB_), so a host or
        # plug-in that reads freed memory while it tears down crashes on every
        # run, not once in a while under load.
        MALLOC_PERTURB_=165 STRATOLUME_RESOLVER_MODE="$mode" STRATOLUME_RESOLVER_HOSTS="$hosts" LD_PRELOAD="$shim" \
            timeout -k 5 120 ardour7-lua "$here/check-ardour-host.lua" "$step" "$format" "$session" "$folder" 37 64 155 \
            > "$log" 2>&1 < /dev/null
        rc=$?
        set -e
        ended=$(date +%s%N)
        # Ardour itself crashes now and then on a busy machine while it
        # records the track (in its butler thread), before the plug-in's
        # module is loaded, which the driver marks. Such a crash cannot be
        # the plug-in's: it is shown and the step runs once more. Any crash
        # with the plug-in loaded fails the check.
        case "$rc" in 134 | 135 | 139) ;; *) break ;; esac
        [ ! -e "$folder/$step-loading" ] && [ "$attempt" -eq 1 ] || break
        echo "  [$name] $step: Ardour crashed (exit $rc) before loading the plug-in; its output:"
        tail -n 20 "$log" | sed "s/^/  [$name]   /"
        echo "  [$name] $step: running the step once more"
        [ "$step" = make ] && rm -rf "$session"
    done
    grep -E "CHECK-|closing the session|renders before" "$log" | sed "s/^/  [$name] /" || true
    if [ "$rc" -ne 0 ] || ! grep -q "CHECK-PASSED" "$log"; then
        echo "----- $name $step: ardour7-lua exited $rc; its output:"
        tail -n 60 "$log"
        fail "$name $step"
    fi
    [ -s "$folder/$step-closed" ] || fail "$name $step: the session was never closed"
    local exit_ms=$(( (ended - $(cat "$folder/$step-closed")) / 1000000 ))
    echo "  [$name] $step: host exited ${exit_ms} ms after closing its session (whole run $(( (ended - started) / 1000000 )) ms)"
    [ "$exit_ms" -le "$exit_limit_ms" ] || fail "$name $step: the host took ${exit_ms} ms to exit after closing"
    local closing_ms
    closing_ms=$(sed -n 's/.*closing the session took \([0-9]*\) ms.*/\1/p' "$log")
    [ -n "$closing_ms" ] && [ "$closing_ms" -le "$exit_limit_ms" ] || fail "$name $step: closing the session took ${closing_ms:-?} ms"
}

for mode in fail hang; do
    for format in VST3 LV2; do
        name="$format-$mode"
        session="$work/sessions/$name"
        run_host "$name" make "$format" "$session" "$mode"
        run_host "$name" reopen "$format" "$session" "$mode"
    done
done

echo "Ardour 7 ran the VST3 and the LV2 with lookups failing and hanging: parameters came back, renders matched, hosts closed and exited promptly"
