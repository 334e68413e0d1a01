# Mends the LV2 data that JUCE 7.0.5's manifest helper writes, so that the
# bundle validates against the LV2 specification (lv2_validate):
#   dsp.ttl       the plug-in carries doap:maintainer and doap:release, which
#                 belong to a doap:Project: it is typed as one too.
#   ui.ttl        ui:noUserResize is a feature, not extension data, and
#                 opts:interface is extension data, not a feature: each is
#                 kept only in the list where it belongs (the helper writes
#                 both into both lists).
#   manifest.ttl  the preset's state stores the program number under
#                 <URI:Program>, which nothing defines: it is defined here,
#                 with a label.
# Run with cmake -DBUNDLE=folder -DURI=plugin-uri -P MendLv2Data.cmake.
# Running it again on mended data changes nothing.
cmake_minimum_required(VERSION 3.22)

function(mend file before after)
    file(READ "${BUNDLE}/${file}" text)
    string(FIND "${text}" "${before}" found)
    string(FIND "${text}" "${after}" mended)
    string(FIND "${after}" "${before}" afterHoldsBefore)
    if(NOT mended EQUAL -1 AND (found EQUAL -1 OR NOT afterHoldsBefore EQUAL -1))
        return()
    endif()
    if(found EQUAL -1)
        message(FATAL_ERROR "MendLv2Data: ${file} no longer holds the text this step mends:\n${before}\n"
                            "JUCE's LV2 manifest helper has changed; check the bundle with lv2_validate.")
    endif()
    string(REPLACE "${before}" "${after}" text "${text}")
    file(WRITE "${BUNDLE}/${file}" "${text}")
endfunction()

mend(dsp.ttl "\ta lv2:Plugin ;\n\tdoap:name" "\ta lv2:Plugin , doap:Project ;\n\tdoap:name")

mend(ui.ttl "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n"
            "\t\topts:interface ,\n\t\tui:resize ;\n")
mend(ui.ttl "\t\topts:interface ,\n\t\topts:options ;\n" "\t\topts:options ;\n")

set(presetState "\tstate:state [ <${URI}:Program> \"0\"^^xsd:int ; ] .\n")
string(CONCAT programProperty
    "\n<${URI}:Program>\n"
    "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
    "\trdfs:label \"Program\" ;\n"
    "\trdfs:comment \"The number of the program that a preset selects.\" ;\n"
    "\trdfs:range xsd:int .\n")
mend(manifest.ttl "${presetState}" "${presetState}${programProperty}")
