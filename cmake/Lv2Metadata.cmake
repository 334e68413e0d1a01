# JUCE's manifest helper writes the LV2 bundle's data (manifest.ttl, dsp.ttl,
# ui.ttl) after each link of the LV2 module, and the data it writes fails
# lv2_validate in three ways; MendLv2Data.cmake mends them right after it
# (post-build steps run in the order they were added, JUCE's first). The
# mend names what it expected and stops the build should a new JUCE write
# the data differently, so it never silently stops applying.
add_custom_command(TARGET Stratolume_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:Stratolume_LV2>" "-DURI=${STRATOLUME_LV2_URI}"
            -P "${CMAKE_CURRENT_LIST_DIR}/MendLv2Data.cmake"
    VERBATIM)
