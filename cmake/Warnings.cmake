# Our warning set applies to our own code only. JUCE's module sources are
# compiled into the same library as ours, but under the framework's own
# settings: their warnings are not ours to mend, and they would bury ours.
option(STRATOLUME_WERROR "Treat warnings in our own code as errors (make test turns this on)" OFF)

get_target_property(STRATOLUME_WARNING_FLAGS juce_recommended_warning_flags INTERFACE_COMPILE_OPTIONS)
if(STRATOLUME_WERROR)
    list(APPEND STRATOLUME_WARNING_FLAGS -Werror)
endif()

# For the targets made only of our code (tools, tests, benchmarks).
add_library(stratolume_warnings INTERFACE)
target_compile_options(stratolume_warnings INTERFACE ${STRATOLUME_WARNING_FLAGS})

# For our sources within a target that also compiles JUCE's.
function(stratolume_warn_sources)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS ${STRATOLUME_WARNING_FLAGS})
endfunction()

# The framework's headers are read as system headers, so that their inline
# code, expanded in our files, does not warn under our set either.
function(stratolume_juce_headers_as_system target)
    target_include_directories(${target} SYSTEM PRIVATE "${JUCE_MODULES_DIR}")
endfunction()
