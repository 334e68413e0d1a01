# The two sanitizer builds. Each compiles the whole library again and builds
# only its own tests (see the top-level CMakeLists.txt).

option(STRATOLUME_FUZZ "Build only the libFuzzer targets (needs clang)" OFF)
if(STRATOLUME_FUZZ)
    # AddressSanitizer over everything; undefined-behaviour checks and
    # coverage feedback for our own code only, since JUCE is not what we fuzz
    # (its JSON reader, for one, lets long integers overflow).
    target_compile_options(Stratolume PUBLIC -fsanitize=address -fno-omit-frame-pointer)
    target_link_options(Stratolume PUBLIC -fsanitize=address,undefined)
    set_property(SOURCE ${STRATOLUME_SOURCES} APPEND PROPERTY
        COMPILE_OPTIONS -fsanitize=undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link)
    # This build also runs the effect units on their plain four-lane form
    # (dsp/Quad.h without SSE2 or NEON), which no other build
    # compiles on this machine: the whole library takes that form here, so
    # the unit and chain tests in tests/fuzz/ check it against the exact
    # forms, under the same sanitizers.
    target_compile_definitions(Stratolume PUBLIC STRATOLUME_QUAD_PLAIN=1)
endif()

option(STRATOLUME_TSAN "Build only the tests that run threads together, under ThreadSanitizer" OFF)
if(STRATOLUME_TSAN)
    # ThreadSanitizer over everything, JUCE included, so a race between our
    # threads and the framework's is seen from both sides.
    target_compile_options(Stratolume PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(Stratolume PUBLIC -fsanitize=thread)
endif()
