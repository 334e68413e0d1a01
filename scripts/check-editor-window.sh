#!/usr/bin/env bash
# The editor in real windows, on a virtual X server:
#  1. the window tests of the test binary (menus, focus, screen readers);
#  2. the Standalone starts, shows its window and quits cleanly on Ctrl-C;
#  3. opening and closing the editor many times while audio runs, under
#     valgrind: no crash, no memory lost.
# Nothing here reaches the internet or the user's settings: the Standalone
# runs without a network (its own network namespace) and with a home folder
# of this run.
# Usage: check-editor-window.sh TEST_BINARY STANDALONE_BINARY
# Exit 77 (skipped) when no virtual X server or no network namespace can be had.
set -euo pipefail
tests="$1"
standalone="$2"

command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed"; exit 77; }
command -v xwininfo >/dev/null || { echo "SKIP: xwininfo is not installed"; exit 77; }
unshare -n true 2>/dev/null || { echo "SKIP: cannot run without network (unshare -n)"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

echo "== window tests"
xvfb-run -a "$tests" --gtest_filter='EditorWindow.*' --gtest_brief=1 || fail "window tests"

echo "== Standalone"
mkdir -p "$work/home"
cat > "$work/standalone.sh" <<'INNER'
set -u
"$STANDALONE" > "$WORK/standalone.log" 2>&1 &
pid=$!
shown=no
for _ in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Stratolume"'; then shown=yes; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
[ "$shown" = yes ] || { echo "the Stratolume window never appeared"; kill -9 "$pid" 2>/dev/null; exit 1; }
sleep 1
kill -0 "$pid" 2>/dev/null || { echo "the Standalone died after showing its window"; exit 1; }
kill -INT "$pid"
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$pid" 2>/dev/null; then echo "the Standalone did not quit within 10 s"; kill -9 "$pid"; exit 1; fi
wait "$pid"
code=$?
[ "$code" -eq 0 ] || { echo "the Standalone quit with code $code"; exit 1; }
echo "window shown, quit cleanly"
INNER
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" STANDALONE="$standalone" WORK="$work" \
    unshare -n xvfb-run -a bash "$work/standalone.sh" || { cat "$work/standalone.log" || true; fail "Standalone"; }

echo "== editor opened and closed while audio runs, under valgrind"
if command -v valgrind >/dev/null; then
    valgrind --quiet --leak-check=full --errors-for-leak-kinds=definite --error-exitcode=3 \
        "$tests" --gtest_filter='EditorShell.OpeningAndClosingWhileAudioRuns' --gtest_brief=1 \
        || fail "editor open/close under valgrind"
else
    "$tests" --gtest_filter='EditorShell.OpeningAndClosingWhileAudioRuns' --gtest_brief=1 || fail "editor open/close"
fi

echo "editor windows: all checks passed"
