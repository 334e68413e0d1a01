#!/usr/bin/env bash
# Checks that every project include follows the layers in docs/ARCHITECTURE.md:
# includes are written from source/ (never with ../), and each layer of
# source/ includes only itself and the layers it may use. Prints each
# offending include as file:line and fails when there is one.
#   check-layers.sh [REPO_ROOT]
#   check-layers.sh --self-test [REPO_ROOT]   plants wrong includes in a copy
set -euo pipefail

if [ "${1:-}" = "--self-test" ]; then
    root="${2:-$(cd "$(dirname "$0")/.." && pwd)}"
    copy=$(mktemp -d)
    trap 'rm -rf "$copy"' EXIT
    cp -r "$root/source" "$copy/"
    mkdir -p "$copy/tests" "$copy/tools" "$copy/bench"
    bash "$0" "$copy" > /dev/null || { echo "the unchanged copy already fails"; exit 1; }
    # A unit reaching up into the processor, and a relative include.
    echo '#include "audio/PluginProcessor.h"' >> "$copy/source/audio/units/ColdFx.h"
    echo '#include "../service/WeatherService.h"' >> "$copy/source/places/GeoCore.h"
    if output=$(bash "$0" "$copy"); then
        echo "planted includes were not caught"
        exit 1
    fi
    echo "$output"
    grep -q '^source/audio/units/ColdFx.h:[0-9]*: #include "audio/PluginProcessor.h"' <<< "$output" || { echo "the unit's include is not named"; exit 1; }
    grep -q '^source/places/GeoCore.h:[0-9]*: #include "../service/WeatherService.h"' <<< "$output" || { echo "the relative include is not named"; exit 1; }
    exit 0
fi

root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# The layer of a file under source/: the longest matching folder.
layer_of() {
    case "$1" in
        source/audio/units/*)    echo units ;;
        source/audio/weather/*)  echo weather ;;
        source/audio/*)          echo glue ;;
        source/places/*)         echo places ;;
        source/service/*)        echo service ;;
        source/editor/text/*)    echo text ;;
        source/editor/widgets/*) echo widgets ;;
        source/editor/panels/*)  echo panels ;;
        source/editor/*)         echo editor ;;
        *)                       echo other ;;
    esac
}

# What each layer may include, as path prefixes written from source/.
allowed_for() {
    case "$1" in
        units)   echo "audio/units/" ;;
        weather) echo "audio/weather/" ;;
        glue)    echo "audio/ places/ service/ editor/" ;;
        places)  echo "places/ audio/weather/" ;;
        service) echo "service/ places/ audio/weather/ editor/text/L10n.h" ;;
        text)    echo "editor/text/" ;;
        widgets) echo "editor/widgets/ editor/text/" ;;
        panels)  echo "editor/panels/ editor/widgets/ editor/text/ service/ places/ audio/weather/ audio/PluginProcessor.h" ;;
        editor)  echo "editor/ service/ places/ audio/weather/ audio/PluginProcessor.h" ;;
    esac
}

# Quoted includes name project files; angle brackets name the framework and
# the system, which every layer may use.
failures=0
report() {
    echo "$1: $2"
    failures=$((failures + 1))
}

while IFS= read -r -d '' file; do
    layer=$(layer_of "$file")
    lineno=0
    while IFS= read -r line; do
        lineno=$((lineno + 1))
        [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
        inc="${BASH_REMATCH[1]}"
        where="$file:$lineno: #include \"$inc\""
        if [[ "$inc" == *../* || "$inc" == ./* ]]; then
            report "$where" "write includes from source/ (or tests/), without ../"
            continue
        fi
        case "$file" in
            source/*)
                if [ ! -e "source/$inc" ]; then
                    report "$where" "not a path under source/"
                    continue
                fi
                ok=0
                for prefix in $(allowed_for "$layer"); do
                    [[ "$inc" == "$prefix"* ]] && ok=1
                done
                [ $ok -eq 1 ] || report "$where" "layer '$layer' may include only: $(allowed_for "$layer")"
                ;;
            bench/*)
                # The benchmarks use the product and the tests' shared helpers only.
                if [ -e "source/$inc" ]; then :; elif [[ "$inc" == support/* && -e "tests/$inc" ]]; then :; else
                    report "$where" "bench/ includes only source/ and tests/support/"
                fi
                ;;
            tests/*|tools/*)
                # Tests reach the tool's own logic from the root: "tools/stratolume/X.h".
                if [ -e "source/$inc" ] || [ -e "tests/$inc" ] || [ -e "$(dirname "$file")/$inc" ] \
                    || [[ "$file" == tests/* && "$inc" == tools/* && -e "$inc" ]]; then :; else
                    report "$where" "not a path under source/, tests/, tools/ (from tests) or beside the file"
                fi
                ;;
        esac
    done < "$file"
done < <(find source tests tools bench -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 | sort -z)

if [ $failures -gt 0 ]; then
    echo "$failures include(s) break the layers (see docs/ARCHITECTURE.md)"
    exit 1
fi
echo "every include follows the layers"
