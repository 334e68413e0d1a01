#!/usr/bin/env bash
# Fails when a C++ file drifts from .clang-format, naming each file and the
# first lines that would change. Uses Debian 12's clang-format (14), which the
# test set-up installs: other versions lay some constructs out differently.
#   check-format.sh [REPO_ROOT]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

format=""
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" > /dev/null; then
        format="$candidate"
        break
    fi
done
if [ -z "$format" ]; then
    echo "clang-format is not installed (scripts/install-deps.sh --tests installs it)"
    exit 1
fi

drifted=0
report=$(mktemp)
trap 'rm -f "$report"' EXIT
while IFS= read -r -d '' file; do
    if ! diff -u "$file" <("$format" --style=file "$file") > "$report" 2>&1; then
        echo "$file drifts from .clang-format:"
        sed -n '3,12p' "$report"
        drifted=$((drifted + 1))
    fi
done < <(find source tests tools bench -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -not -path '*/corpus/*' -print0 | sort -z)

if [ $drifted -gt 0 ]; then
    echo "$drifted file(s) drift; run: clang-format -i <file>"
    exit 1
fi
echo "every file follows .clang-format"
