#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test binary runs with JUCE's message machinery initialised; this works
// without a display.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
