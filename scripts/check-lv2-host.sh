#!/usr/bin/env bash
# Reads the built LV2 bundle through lilv (lv2ls / lv2info), an LV2 host
# library independent of JUCE, and checks what the bundle tells hosts.
# Usage: check-lv2-host.sh LV2_BUNDLE_FOLDER PLUGIN_URI
set -euo pipefail
bundle="$1"
uri="$2"
export LV2_PATH
LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"

fail() { echo "FAIL: $*"; exit 1; }

lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"
info="$(lv2info "$uri")"

grep -qE "^\s+Name:\s+Stratolume$" <<<"$info" || fail "plug-in name"
[ "$(grep -c 'lv2core#AudioPort' <<<"$info")" -eq 4 ] || fail "expected four audio ports"
# The ports whose block lists both classes (lv2info lists a port's classes
# in no fixed order).
ports_of() {
    awk -v a="lv2core#$1" -v b="lv2core#$2" '
        /^\tPort [0-9]+:/ { if (index (block, a) && index (block, b)) n++; block = "" }
        { block = block $0 "\n" }
        END { if (index (block, a) && index (block, b)) n++; print n + 0 }' <<<"$info"
}
[ "$(ports_of AudioPort InputPort)" -eq 2 ] || fail "expected two audio inputs"
[ "$(ports_of AudioPort OutputPort)" -eq 2 ] || fail "expected two audio outputs"
if grep -q 'midi#MidiEvent' <<<"$info"; then fail "the plug-in must not take MIDI"; fi
grep -q 'rdfs:label "Weather Influence"' "$bundle/dsp.ttl" || fail "Weather Influence parameter"
grep -q 'rdfs:label "Mix"' "$bundle/dsp.ttl" || fail "Mix parameter"
# The ten depths, 0 to 200 % with 100 % by default, under their stable IDs.
for element in Cold Heat Wind Rain Snow Fog Thunder Cloud Storm Night; do
    grep -A6 "^plug:depth$element\$" "$bundle/dsp.ttl" | tr -s ' \t\n' ' ' \
        | grep -qE "rdfs:label \"$element depth\" ; rdfs:range atom:Float ; lv2:default 100 ; lv2:minimum 0 ; lv2:maximum 200 \." \
        || fail "$element depth parameter"
done
grep -qF "<$uri>" "$bundle/manifest.ttl" || fail "manifest URI"
# An e-mail address without its mailto: scheme reads as a file in the bundle.
grep -qE "^\s+Author Email:\s+mailto:[^@/ ]+@[^@/ ]+$" <<<"$info" \
    || fail "author e-mail is not a mailto: address: $(grep 'Author Email' <<<"$info")"
# The one program is published as a preset, and hosts list presets by label.
presets="$(sed -n '/^\s*Presets:/,/^\s*$/p' <<<"$info" | tail -n +2 | sed 's/^\s*//' | grep -v '^$' || true)"
[ "$presets" = "Default" ] || fail "expected one preset labelled Default, found: '$presets'"

echo "lilv reads $uri: 2 audio inputs, 2 audio outputs, parameters Weather Influence, Mix and ten depths, author mailto:, preset Default"
