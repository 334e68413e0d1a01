# The plug-in and the one static library of the project.
set(STRATOLUME_LV2_URI "https://stratolume.audio/plugins/stratolume")

# The plug-in's shared-code target is the one static library of the project:
# it holds every JUCE module and all of our own code, and the plug-in formats,
# the tests, the tool and the benchmarks link it, so JUCE compiles once.
juce_add_plugin(Stratolume
    PRODUCT_NAME "Stratolume"
    COMPANY_NAME "Stratolume"
    COMPANY_WEBSITE "https://stratolume.audio"
    # A mailto: address: the LV2 manifest writes it as an IRI (foaf:mbox), and
    # the VST3 factory info takes the same form.
    COMPANY_EMAIL "mailto:support@stratolume.audio"
    BUNDLE_ID "audio.stratolume.plugin"
    PLUGIN_MANUFACTURER_CODE Strl
    PLUGIN_CODE Stlm
    DESCRIPTION "Audio effect that follows the live weather"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    # Our HTTP access opens libcurl itself when the first request needs it.
    NEEDS_CURL FALSE
    NEEDS_WEB_BROWSER FALSE
    VST3_CATEGORIES Fx
    AU_MAIN_TYPE kAudioUnitType_Effect
    AU_EXPORT_PREFIX StratolumeAU
    LV2URI "${STRATOLUME_LV2_URI}"
    FORMATS VST3 LV2 Standalone AU
    COPY_PLUGIN_AFTER_BUILD FALSE)

file(GLOB_RECURSE STRATOLUME_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/source/*.cpp"
    "${PROJECT_SOURCE_DIR}/source/*.h")
target_sources(Stratolume PRIVATE ${STRATOLUME_SOURCES})
stratolume_warn_sources(${STRATOLUME_SOURCES})
stratolume_juce_headers_as_system(Stratolume)
# Includes are written from source/ ("dsp/ColdFx.h").
target_include_directories(Stratolume PRIVATE "${PROJECT_SOURCE_DIR}/source" ${STRATOLUME_CURL_INCLUDE_DIRS})

target_compile_definitions(Stratolume
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        # Debian's JUCE patch loses the LV2URI argument; the LV2 wrapper reads this.
        JucePlugin_LV2URI="${STRATOLUME_LV2_URI}")

target_link_libraries(Stratolume
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        PkgConfig::STRATOLUME_CODECS
        ${CMAKE_DL_LIBS}
        juce::juce_recommended_config_flags)

# Targets that use the shared library see the same headers and configuration
# macros as the library was built with, without compiling JUCE again, and
# are compiled under our warning set.
function(stratolume_use_core target)
    target_link_libraries(${target} PRIVATE Stratolume stratolume_warnings)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Stratolume,INCLUDE_DIRECTORIES>
        "${PROJECT_SOURCE_DIR}/source")
    stratolume_juce_headers_as_system(${target})
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Stratolume,COMPILE_DEFINITIONS>)
    target_compile_features(${target} PRIVATE cxx_std_17)
endfunction()
