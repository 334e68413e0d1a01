#!/usr/bin/env bash
# Validates the built LV2 bundle's data against the LV2 vocabularies with
# lv2_validate (sord_validate over the installed LV2 vocabularies), and fails
# on any error or warning it reports.
# Usage: check-lv2-data.sh LV2_BUNDLE_FOLDER
set -euo pipefail
bundle="$1"

command -v lv2_validate > /dev/null && command -v sord_validate > /dev/null \
    || { echo "lv2_validate is not installed (scripts/install-deps.sh --tests installs lv2-dev and sordi)"; exit 1; }

status=0
report="$(lv2_validate "$bundle"/*.ttl 2>&1)" || status=$?
# The validator notes each vocabulary file it reads; the rest is its verdict.
verdict="$(grep -v '^Skipping file ' <<<"$report" || true)"
echo "$verdict"
[ "$status" -eq 0 ] || { echo "FAIL: lv2_validate exited with $status"; exit 1; }
if grep -qiE '^(error|warning)' <<<"$verdict"; then
    echo "FAIL: lv2_validate reports errors or warnings"
    exit 1
fi
grep -qE '^Found 0 errors' <<<"$verdict" || { echo "FAIL: no verdict from lv2_validate"; exit 1; }
