/*
 * Asks the built VST3 bundle, from the host's side, for its identity, buses, layouts, parameters
 * and state. The fixture scans the bundle and creates a fresh instance for every test, so a value
 * set in one test cannot reach the next. The state test also creates a second instance from the
 * same description and passes a saved block to it.
 */
#include "support/BusLayouts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

// Loads the built VST3 bundle through JUCE's own VST3 hosting, the way a DAW
// would, and checks what the plug-in tells a host about itself. The hosted
// instance is never prepared, so its weather service stays idle.
class Vst3Hosting : public testing::Test
{
protected:
    // A fatal assertion in here makes GoogleTest skip the test body, so the tests use description
    // and instance without checking them again.
    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, STRATOLUME_VST3_PATH);
        ASSERT_EQ (found.size(), 1) << STRATOLUME_VST3_PATH;
        description = *found[0];

        juce::String error;
        instance = format.createInstanceFromDescription (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    // Members are destroyed in reverse order, so the instance goes before the format that created
    // it.
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

TEST_F (Vst3Hosting, DescribesAnEffectWithOneStereoBusEachWay)
{
    EXPECT_EQ (description.name, "Stratolume");
    EXPECT_EQ (description.manufacturerName, "Stratolume");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.version, "1.0.1");

    EXPECT_EQ (instance->getName(), "Stratolume");
    EXPECT_EQ (instance->getBusCount (true), 1);
    EXPECT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_TRUE (instance->hasEditor());
}

TEST_F (Vst3Hosting, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    for (const auto& c : BusLayouts::cases())
        EXPECT_EQ (instance->checkBusesLayoutSupported (BusLayouts::layoutOf (c)), c.acceptedInVst3)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST_F (Vst3Hosting, ExposesEveryParameterAsWholePercentages)
{
    // Influence and mix 0..100 %, then the ten depths 0..200 %, each at its
    // default of 100 %.
    struct Expected
    {
        const char* name;
        const char* halfWay;
        // Normalised to 0..1 as hosts see it: 100 % is 1.0 on a 0..100 range but 0.5 on a 0..200
        // range.
        float defaultValue;
    };
    const Expected expected[] {
        { "Weather Influence", "50", 1.0f },
        { "Mix", "50", 1.0f },
        { "Cold depth", "100", 0.5f },
        { "Heat depth", "100", 0.5f },
        { "Wind depth", "100", 0.5f },
        { "Rain depth", "100", 0.5f },
        { "Snow depth", "100", 0.5f },
        { "Fog depth", "100", 0.5f },
        { "Thunder depth", "100", 0.5f },
        { "Cloud depth", "100", 0.5f },
        { "Storm depth", "100", 0.5f },
        { "Night depth", "100", 0.5f },
    };
    // Counts only the plug-in's own parameters, so the table lines up with them wherever the
    // wrapper puts its bypass.
    size_t n = 0;
    for (auto* parameter : instance->getParameters())
    {
        if (parameter->getName (100).startsWith ("Bypass"))
            continue; // the VST3 wrapper adds its own bypass

        // Stops at a surplus parameter before the table is read past its end; the count after the
        // loop catches a missing one.
        ASSERT_LT (n, std::size (expected)) << parameter->getName (100);
        const auto& e = expected[n++];
        EXPECT_EQ (parameter->getName (100), e.name);
        EXPECT_EQ (parameter->getLabel(), "%") << e.name;
        EXPECT_EQ (parameter->getCurrentValueAsText(), "100") << e.name;
        EXPECT_EQ (parameter->getText (0.5f, 16), e.halfWay) << e.name;
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), e.defaultValue) << e.name;
    }
    EXPECT_EQ (n, std::size (expected));
}

TEST_F (Vst3Hosting, StateSurvivesTheHostBoundary)
{
    // Parameters are taken by position, in the order of the table above: influence is 0 and rain
    // depth is 5.
    auto* influence = instance->getParameters()[0];
    influence->setValueNotifyingHost (0.25f);
    auto* rainDepth = instance->getParameters()[5];
    ASSERT_EQ (rainDepth->getName (100), "Rain depth");
    rainDepth->setValueNotifyingHost (0.75f);

    juce::MemoryBlock state;
    instance->getStateInformation (state);

    juce::String error;
    auto second = format.createInstanceFromDescription (description, 48000.0, 512, error);
    ASSERT_NE (second, nullptr) << error;
    second->setStateInformation (state.getData(), (int) state.getSize());
    // 0.25 of 0..100 reads as 25, and 0.75 of 0..200 reads as 150.
    EXPECT_EQ (second->getParameters()[0]->getCurrentValueAsText(), "25");
    EXPECT_EQ (second->getParameters()[5]->getCurrentValueAsText(), "150");

    juce::MemoryBlock again;
    second->getStateInformation (again);
    // Equal bytes show that loading and saving again neither drops nor changes anything in the
    // block.
    EXPECT_EQ (state, again);
}
