# Mends the LV2 data that JUCE 7.0.5's manifest helper writes, so that the
# bundle validates against the LV2 vocabularies (lv2_validate):
#   dsp.ttl       the plug-in carries doap:maintainer and doap:release, which
#                 belong to a doap:Project: they move to a project of their
#                 own that the plug-in names (lv2:project), where hosts look
#                 for the author too. (Typing the plug-in itself as a
#                 doap:Project also validates, but made Ardour 7 fail now and
#                 then: recordings cut short, a crash on closing a session.)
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

# The plug-in's maintainer and release, up to its first feature list.
file(READ "${BUNDLE}/dsp.ttl" dsp)
string(FIND "${dsp}" "<${URI}:project>" hasProject)
if(hasProject EQUAL -1)
    set(projectStart "\tdoap:maintainer [\n")
    string(FIND "${dsp}" "${projectStart}" start)
    string(FIND "${dsp}" "\tlv2:optionalFeature\n" end)
    if(start EQUAL -1 OR end LESS start)
        message(FATAL_ERROR "MendLv2Data: dsp.ttl no longer holds the maintainer and release before the features.\n"
                            "JUCE's LV2 manifest helper has changed; check the bundle with lv2_validate.")
    endif()
    math(EXPR length "${end} - ${start}")
    string(SUBSTRING "${dsp}" ${start} ${length} projectFacts)
    string(REGEX REPLACE "[ \t\n;]+$" "" projectFacts "${projectFacts}")
    string(REGEX MATCH "\tdoap:name \"[^\"]*\" ;\n" projectName "${dsp}")
    string(SUBSTRING "${dsp}" 0 ${start} before)
    string(SUBSTRING "${dsp}" ${end} -1 after)
    file(WRITE "${BUNDLE}/dsp.ttl" "${before}\tlv2:project <${URI}:project> ;\n${after}\n<${URI}:project>\n"
                                   "\ta doap:Project ;\n${projectName}${projectFacts} .\n")
endif()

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
