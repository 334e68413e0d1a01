#!/usr/bin/env bash
# Runs one ThreadSanitizer test binary: run-under-tsan.sh TSAN_OPTIONS=... BINARY [ARGS...]
# ThreadSanitizer needs its fixed memory layout; where the kernel randomises
# mappings more than it allows ("unexpected memory mapping"), the run is
# repeated with address-space randomisation off for this process only.
set -uo pipefail
export "$1"
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$@" 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ] && grep -q "unexpected memory mapping" "$log" && command -v setarch > /dev/null; then
    echo "ThreadSanitizer cannot map its memory here; running again without address-space randomisation"
    setarch "$(uname -m)" -R "$@"
    rc=$?
fi
exit "$rc"
