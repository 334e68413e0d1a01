#!/usr/bin/env bash
# Checks that every project include follows the layers in docs/ARCHITECTURE.md
# (and that its table of layers says what this script enforces):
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
    cp -r "$root/source" "$root/docs" "$copy/"
    mkdir -p "$copy/tests" "$copy/tools" "$copy/bench"
    bash "$0" "$copy" > /dev/null || { echo "the unchanged copy already fails"; exit 1; }
    # A unit reaching up into the processor, the service into the editor's
    # texts, and a relative include.
    echo '#include "processor/PluginProcessor.h"' >> "$copy/source/dsp/ColdFx.h"
    echo '#include "editor/text/L10n.h"' >> "$copy/source/service/WeatherService.cpp"
    # The table granting the service more than the script does.
    sed -i 's/^\(| service | .*\)`weather\/` |$/\1`weather\/`, `editor\/text\/` |/' "$copy/docs/ARCHITECTURE.md"
    echo '#include "../service/WeatherService.h"' >> "$copy/source/places/GeoCore.h"
    if output=$(bash "$0" "$copy"); then
        echo "planted includes were not caught"
        exit 1
    fi
    echo "$output"
    grep -q "^docs/ARCHITECTURE.md: layer 'service' may include" <<< "$output" || { echo "the table's wrong row is not named"; exit 1; }
    grep -q '^source/dsp/ColdFx.h:[0-9]*: #include "processor/PluginProcessor.h"' <<< "$output" || { echo "the unit's include is not named"; exit 1; }
    grep -q '^source/service/WeatherService.cpp:[0-9]*: #include "editor/text/L10n.h"' <<< "$output" || { echo "the service's include is not named"; exit 1; }
    grep -q '^source/places/GeoCore.h:[0-9]*: #include "../service/WeatherService.h"' <<< "$output" || { echo "the relative include is not named"; exit 1; }
    exit 0
fi

root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# The layer of a file under source/: the longest matching folder.
layer_of() {
    case "$1" in
        source/dsp/*)            echo dsp ;;
        source/weather/*)        echo weather ;;
        source/net/*)            echo net ;;
        source/chain/*)          echo chain ;;
        source/places/*)         echo places ;;
        source/service/*)        echo service ;;
        source/processor/*)      echo processor ;;
        source/editor/text/*)    echo text ;;
        source/editor/widgets/*) echo widgets ;;
        source/editor/panels/*)  echo panels ;;
        source/editor/*)         echo editor ;;
        source/plugin/*)         echo plugin ;;
        *)                       echo other ;;
    esac
}

# What each layer may include, as path prefixes written from source/.
allowed_for() {
    case "$1" in
        dsp)       echo "dsp/" ;;
        weather)   echo "weather/" ;;
        net)       echo "net/" ;;
        chain)     echo "chain/ dsp/ weather/" ;;
        places)    echo "places/ net/" ;;
        service)   echo "service/ places/ net/ weather/" ;;
        processor) echo "processor/ chain/ dsp/ weather/ service/ places/ net/" ;;
        text)      echo "editor/text/" ;;
        widgets)   echo "editor/widgets/ editor/text/" ;;
        panels)    echo "editor/panels/ editor/widgets/ editor/text/ processor/ service/ places/ net/ weather/" ;;
        editor)    echo "editor/ processor/ service/ places/ net/ weather/" ;;
        plugin)    echo "plugin/ editor/ processor/ chain/ dsp/ weather/ service/ places/ net/" ;;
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

# docs/ARCHITECTURE.md's table of layers says the same as this script: each
# layer's folder and what it may include.
doc="docs/ARCHITECTURE.md"
if [ -e "$doc" ]; then
    for layer in dsp weather net chain places service processor text widgets panels editor plugin; do
        row=$(grep -E "^\| $layer \| " "$doc" || true)
        if [ -z "$row" ]; then
            report "$doc" "no row for layer '$layer'"
            continue
        fi
        folder=$(awk -F' [|] ' '{ print $2 }' <<< "$row" | tr -d '`')
        includes=$(awk -F' [|] ' '{ print $4 }' <<< "$row" | sed 's/ |$//' | tr -d '`,')
        [ "$(layer_of "${folder}x")" = "$layer" ] || report "$doc" "layer '$layer' is not in the folder '$folder'"
        [ "$includes" = "$(allowed_for "$layer")" ] || report "$doc" "layer '$layer' may include '$(allowed_for "$layer")', not '$includes'"
    done
fi

if [ $failures -gt 0 ]; then
    echo "$failures include(s) or table rows break the layers (see docs/ARCHITECTURE.md)"
    exit 1
fi
echo "every include follows the layers"
