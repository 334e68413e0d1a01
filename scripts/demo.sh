#!/usr/bin/env bash
# Renders a generated clip through the effect in a few weathers, so you can
# hear what the plug-in does without opening a DAW.
set -euo pipefail
tool="$1"
out="$2"
mkdir -p "$out"

"$tool" generate "$out/dry.wav" --seconds 8
for weather in calm rain snow storm thunderstorm heatwave fog-night worst; do
    "$tool" render "$out/dry.wav" "$out/$weather.wav" --weather "$weather" --tail 4 > /dev/null
    echo "  rendered $out/$weather.wav"
done

# The weather service once, for real: where you are and what the sky does
# (offline it reports the fallback it would play).
echo
"$tool" weather || true
