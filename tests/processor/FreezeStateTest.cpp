/*
 * Checks how a frozen weather and the parameters are limited, saved, loaded and refused, from
 * single numbers in FreezeCore up to whole state blocks. Most loading tests write XML as text,
 * wrap it in the binary container and pass it to setStateInformation, so container, parsing and
 * restoring are exercised together. Results are read back through the parameter values and the
 * frozen snapshot, or by parsing a block the processor saved. Where a refusal is expected, the
 * processor first gets values the block does not contain, so that "kept" and "restored" cannot
 * look alike. The last tests add a running audio thread and malformed blocks.
 */
#include "net/Utf8Text.h"
#include "processor/PluginProcessor.h"
#include "processor/StateBlock.h"
#include "support/AudioTestUtils.h"
#include "weather/FreezeCore.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

using namespace TestAudio;

namespace
{
    // A state block as a host would hand it back, built from XML text.
    juce::MemoryBlock blockFromXml (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        auto xml = juce::parseXML (xmlText);
        // An EXPECT, since an ASSERT can only be used in a function returning void. Text that does
        // not parse is reported here and gives an empty block.
        EXPECT_NE (xml, nullptr) << xmlText;
        if (xml != nullptr)
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        return block;
    }

    // version: the root's "stateVersion", none when null.
    juce::String stateXml (const char* frozenAttributes, const char* root = "STATE", const char* version = "1")
    {
        juce::String s;
        s << "<" << root;
        if (version != nullptr)
            s << " stateVersion=\"" << version << "\"";
        // Tests rely on these two values: 40 for influence is what the failure table takes as
        // proof that the parameters were restored.
        s << "><PARAM id=\"influence\" value=\"40\"/><PARAM id=\"mix\" value=\"55\"/>";
        // Null and empty both leave the Frozen element out. The attributes are decoded as UTF-8
        // because one case has a name outside ASCII.
        if (frozenAttributes != nullptr && *frozenAttributes != 0)
            s << "<Frozen " << juce::String::fromUTF8 (frozenAttributes) << "/>";
        s << "</" << root << ">";
        return s;
    }

    // All twelve attributes, with readings inside their limits and the gust not below the wind, so
    // loading changes none of them. The values from r to p all differ, so a mix-up between two of
    // those shows.
    const char* const kFullFrozen = R"(t="-3.5" r="1" s="2" w="4" g="6" h="80" c="90" p="1001" d="0" k="1" name="Oslo" time="1700000000000")";

    void load (StratolumeAudioProcessor& p, const juce::String& xml)
    {
        const auto block = blockFromXml (xml);
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // The raw value is in the parameter's own units, not the host's 0 to 1, so tests compare with
    // 40 and not 0.4.
    float param (StratolumeAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }
}

TEST (FreezeCore, FromFieldsLimitsEveryNumber)
{
    struct Case
    {
        FreezeCore::Fields in;
        WeatherState expected;
    };
    // The last two numbers become a flag and a whole number. The flag is true only above one half:
    // 0.5 gives false, 0.51 true. The kind is rounded with halves going up, then limited to 0 to
    // 2: 0.49 gives 0, 0.5 gives 1, 1.5 gives 2, and 2.7 rounds to 3 and is cut to 2.
    const Case cases[] {
        // t = 100, w = 30, g = 5: temperature limited, gust raised to the wind
        { { 100, 0, 0, 30, 5, 50, 20, 1013, 1, 0 }, { 60, 0, 0, 30, 30, 50, 20, 1013, true, 0 } },
        { { -200, -1, 500, 500, 500, -5, 120, 0, 0.5, 1.5 }, { -90, 0, 100, 120, 150, 0, 100, 800, false, 2 } },
        { { 20, 600, 0, 2, 3, 50, 20, 2000, 0.51, 2.7 }, { 20, 500, 0, 2, 3, 50, 20, 1100, true, 2 } },
        { { 20, 0, 0, 2, 3, 50, 20, 1013, 1, -3 }, { 20, 0, 0, 2, 3, 50, 20, 1013, true, 0 } },
        { { 20, 0, 0, 2, 3, 50, 20, 1013, 1, 0.49 }, { 20, 0, 0, 2, 3, 50, 20, 1013, true, 0 } },
        { { 20, 0, 0, 2, 3, 50, 20, 1013, 1, 0.5 }, { 20, 0, 0, 2, 3, 50, 20, 1013, true, 1 } },
    };
    for (const auto& c : cases)
    {
        WeatherState w;
        ASSERT_TRUE (FreezeCore::fromFields (c.in, w));
        // Both weathers go back through toFields so that one loop can compare the flag and the
        // kind along with the other readings.
        const auto got = FreezeCore::toFields (w);
        const auto want = FreezeCore::toFields (c.expected);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_FLOAT_EQ ((float) got[i], (float) want[i]) << "field " << i << " of case with t=" << c.in[0];
    }

    // Numbers that are not finite are refused, not limited: infinity does not become the highest
    // pressure, and one bad field rejects all ten.
    for (double bad : { std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN() })
    {
        WeatherState untouched;
        untouched.temperature = 12.0f;
        FreezeCore::Fields f { 20, 0, 0, 2, 3, 50, 20, 1013, 1, 0 };
        // The bad value comes eighth, after a valid temperature of 20. A version that wrote fields
        // as it checked them would leave 20 in the weather instead of 12.
        f[7] = bad;
        EXPECT_FALSE (FreezeCore::fromFields (f, untouched));
        EXPECT_EQ (untouched.temperature, 12.0f);
    }
}

TEST (PluginState, WrittenFormIsTheFrameworkContainerWithAStateTree)
{
    StratolumeAudioProcessor p;
    juce::MemoryBlock block;
    p.getStateInformation (block);

    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // Must stop the test on failure, since the lines below read the header and the last byte
    // directly.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The nine extra bytes are four of magic, four of length and the closing zero, which the
    // length does not count: 100 bytes of text make a block of 109.
    EXPECT_EQ (length + 9, block.getSize());
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts after the eight header bytes. The count given here limits characters, not
    // bytes, so for text outside ASCII it is the closing zero that ends the read.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), (size_t) length);
    EXPECT_TRUE (text.startsWith (R"(<?xml version="1.0" encoding="UTF-8"?> <STATE)")) << text;
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 1);
    // One PARAM child for each of the twelve parameters.
    const int parameters = p.getParameters().size();
    EXPECT_EQ (parameters, 12);
    EXPECT_EQ (xml->getNumChildElements(), parameters);
    EXPECT_EQ (xml->getChildByName ("Frozen"), nullptr);
    // The attribute is written into a copy, never into the live tree.
    EXPECT_FALSE (p.apvts.state.hasProperty ("stateVersion"));

    freeze (p, WeatherState {});
    // The block still holds the first state and has to be replaced, not appended to: reading
    // starts at its front and would find the state without Frozen.
    p.getStateInformation (block);
    xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), parameters + 1);
    // The PARAM children take indices 0 to 11, so index 12 is the one after them: Frozen is
    // written last.
    const auto* frozenNode = xml->getChildElement (parameters);
    EXPECT_EQ (frozenNode->getTagName(), "Frozen");
    // Even a default weather writes every attribute, because a Frozen lacking a reading is not
    // restored, as the row without p in the failure table shows.
    for (const char* a : { "t", "r", "s", "w", "g", "h", "c", "p", "d", "k", "name", "time" })
        EXPECT_TRUE (frozenNode->hasAttribute (a)) << a;
}

TEST (PluginState, EveryRowOfTheFailureTable)
{
    struct Case
    {
        const char* what;
        juce::String xml;
        bool parametersRestored, frozen;
    };

    // A Frozen that is incomplete or holds a number that is not finite costs only the freeze: the
    // parameters still load and the processor ends up unfrozen. A wrong root or a later version
    // refuses the whole block, and both the parameters and the freeze stay as they were.
    const Case cases[] {
        { "no Frozen", stateXml (nullptr), true, false },
        { "Frozen lacking p", stateXml (R"(t="1" r="0" s="0" w="1" g="1" h="1" c="1" d="1" k="0")"), true, false },
        { "infinite letter", stateXml (R"(t="inf" r="0" s="0" w="1" g="1" h="1" c="1" p="1000" d="1" k="0")"), true, false },
        { "huge exponent", stateXml (R"(t="1e999" r="0" s="0" w="1" g="1" h="1" c="1" p="1000" d="1" k="0")"), true, false },
        { "NaN letter", stateXml (R"(t="nan" r="0" s="0" w="1" g="1" h="1" c="1" p="1000" d="1" k="0")"), true, false },
        { "complete", stateXml (kFullFrozen), true, true },
        { "lower-case root", stateXml (kFullFrozen, "state"), true, true },
        { "other root", stateXml (kFullFrozen, "PRESET"), false, true },
        // Written before the format had a number, or with one this build
        // does not know as a number: read as the first format.
        { "no stateVersion", stateXml (kFullFrozen, "STATE", nullptr), true, true },
        { "stateVersion not a number", stateXml (kFullFrozen, "STATE", "x"), true, true },
        // A later format may mean something else by the same attributes:
        // refused, and the processor keeps what it plays.
        { "later stateVersion", stateXml (kFullFrozen, "STATE", "2"), false, true },
        { "two Frozen children", "<STATE><PARAM id=\"influence\" value=\"40\"/><Frozen t=\"1\"/><Frozen t=\"2\"/></STATE>", true, false },
    };

    for (const auto& c : cases)
    {
        StratolumeAudioProcessor p;
        // Starting at 3 and frozen gives each result its own sign: 40 means the parameters were
        // restored, 3 that they were kept, and an unfrozen processor that the load itself ended
        // the earlier freeze.
        setPercent (p, "influence", 3.0f);
        FreezeCore::Snapshot before;
        before.valid = true;
        before.name = "before";
        p.applyFrozen (before);

        load (p, c.xml);
        EXPECT_FLOAT_EQ (param (p, "influence"), c.parametersRestored ? 40.0f : 3.0f) << c.what;
        EXPECT_EQ (p.isFrozen(), c.frozen) << c.what;
        // Neither the version nor the freeze belongs to the live parameter tree, whichever way the
        // load went.
        EXPECT_FALSE (p.apvts.state.hasProperty ("stateVersion")) << c.what;
        EXPECT_FALSE (p.apvts.state.getChildWithName ("Frozen").isValid()) << c.what;
    }
}

// The one-letter attributes states have always used: each reading comes back
// from its own, and is saved under it again.
TEST (PluginState, EachReadingKeepsItsOwnAttribute)
{
    StratolumeAudioProcessor p;
    load (p, stateXml (kFullFrozen));
    const auto w = p.getFrozenSnapshot().weather;
    const std::pair<const char*, double> attributes[] { { "t", -3.5 }, { "r", 1.0 }, { "s", 2.0 }, { "w", 4.0 }, { "g", 6.0 }, { "h", 80.0 }, { "c", 90.0 }, { "p", 1001.0 }, { "d", 0.0 }, { "k", 1.0 } };
    // Matched to the list above by index, so the two must keep the same order.
    const float read[] { w.temperature, w.rain, w.snow, w.wind, w.gust, w.humidity, w.cloud, w.pressure, w.isDay ? 1.0f : 0.0f, (float) w.kind };
    for (size_t i = 0; i < std::size (attributes); ++i)
        EXPECT_FLOAT_EQ (read[i], (float) attributes[i].second) << attributes[i].first;

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* frozen = xml->getChildByName ("Frozen");
    ASSERT_NE (frozen, nullptr);
    // Compared as doubles although the weather holds floats. That works because these values, such
    // as -3.5 and 1001, are exact in a float; 3.3 would come back as about 3.29999995 and fail.
    for (const auto& [attribute, value] : attributes)
        EXPECT_DOUBLE_EQ (frozen->getDoubleAttribute (attribute), value) << attribute;
}

TEST (PluginState, LoadedFreezeCarriesLimitedWeatherNameAndTime)
{
    struct Case
    {
        const char* attributes;
        float temperature;
        float pressure;
        bool isDay;
        int kind;
        const char* name;
        juce::int64 time;
    };
    // Name and time are optional and read as empty and 0, while a missing reading would drop the
    // freeze. In the second row "high" reads as 0 and is raised to the lowest pressure, 800. In
    // the third, the gust of 5 is raised to the wind of 30, which the gust check below covers.
    const Case cases[] {
        { kFullFrozen, -3.5f, 1001.0f, false, 1, "Oslo", 1700000000000 },
        // text that is not a number reads as 0, then is limited
        { R"(t="warm" r="0" s="0" w="1" g="1" h="1" c="1" p="high" d="yes" k="x")", 0.0f, 800.0f, false, 0, "", 0 },
        { R"(t="100" r="0" s="0" w="30" g="5" h="1" c="1" p="1000" d="0.5" k="2.7" name="東京")", 60.0f, 1000.0f, false, 2, "東京", 0 },
    };

    for (const auto& c : cases)
    {
        StratolumeAudioProcessor p;
        load (p, stateXml (c.attributes));
        ASSERT_TRUE (p.isFrozen()) << c.attributes;
        const auto s = p.getFrozenSnapshot();
        EXPECT_FLOAT_EQ (s.weather.temperature, c.temperature);
        EXPECT_FLOAT_EQ (s.weather.pressure, c.pressure);
        EXPECT_EQ (s.weather.isDay, c.isDay);
        EXPECT_EQ (s.weather.kind, c.kind);
        EXPECT_GE (s.weather.gust, s.weather.wind);
        EXPECT_EQ (s.name, std::string (c.name));
        EXPECT_EQ (s.time, c.time);
    }
}

TEST (PluginState, ALoadedStateSavesWhatThePlayingParametersHold)
{
    // Off-grid values, a duplicate attribute and a missing parameter.
    StratolumeAudioProcessor p;
    // The loaded state does not mention mix. The test does not fix which value it then takes, only
    // that the saved text and the parameter agree on it.
    setPercent (p, "mix", 30.0f);
    load (p, R"(<STATE><PARAM id="influence" value="0x" value="40.6"/></STATE>)");

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    p.setStateInformation (first.getData(), (int) first.getSize());
    p.getStateInformation (second);
    // One load and save must settle everything: a value still being rounded on the second pass
    // would change the bytes.
    EXPECT_EQ (first, second);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");
        // A child without a value reads as -1, so it cannot pass for a parameter that holds 0.
        EXPECT_DOUBLE_EQ (child->getDoubleAttribute ("value", -1.0), (double) param (p, id.toRawUTF8())) << id;
    }
}

TEST (PluginState, SavingLoadingAndSavingAgainGivesTheSameBytes)
{
    for (bool frozen : { false, true })
    {
        StratolumeAudioProcessor a;
        // Counts only in the unfrozen pass. In the frozen one the load below overwrites it with
        // the 55 from stateXml.
        setPercent (a, "mix", 33.0f);
        if (frozen)
            load (a, stateXml (kFullFrozen));

        juce::MemoryBlock first, second;
        a.getStateInformation (first);
        // A second processor, so that equal bytes can only come from what the block carried and
        // not from values left in the first.
        StratolumeAudioProcessor b;
        b.setStateInformation (first.getData(), (int) first.getSize());
        b.getStateInformation (second);
        EXPECT_EQ (first, second) << "frozen " << frozen;
    }
}

TEST (PluginState, FreezeAndStateLoadsWhileAudioRuns)
{
    // The audio thread reads frozen and the frozen weather lock-free while
    // another thread keeps freezing, unfreezing and loading state.
    StratolumeAudioProcessor p;
    // Comes before the thread starts, as processBlock needs a prepared processor.
    prepare (p, 48000.0, 2, 256);

    // Saved once by another processor, so the loop below only loads and does not depend on the
    // state it keeps changing.
    juce::MemoryBlock frozenState;
    {
        StratolumeAudioProcessor source;
        load (source, stateXml (kFullFrozen));
        source.getStateInformation (frozenState);
    }

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            // processBlock writes its output into the same buffer, so without this each round
            // would feed on the last one's result.
            buffer.clear();
            p.processBlock (buffer, midi);
        }
    });

    for (int i = 0; i < 300; ++i)
    {
        // The rounds take turns: load a frozen state, unfreeze, freeze the storm. Each therefore
        // changes what the audio thread reads, 100 times for each kind.
        if (i % 3 == 0)
            p.setStateInformation (frozenState.getData(), (int) frozenState.getSize());
        else if (i % 3 == 1)
            p.applyFrozen ({});
        else
            freeze (p, *WeatherPresets::find ("storm"));
    }
    // Has to come before the join, which would otherwise wait forever on the thread's loop.
    stop = true;
    audio.join();

    // With the thread joined, this is the only caller of processBlock. The last round was number
    // 299, and 299 % 3 is 2, so the block plays the frozen storm.
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_TRUE (allFinite (buffer));
}

TEST (PluginState, HostileBlocksAreRefusedWithoutHarm)
{
    // Takes the length apart from the text so that a test can state a false one. Unlike a written
    // block, it adds no closing zero.
    auto container = [] (const std::string& text, juce::uint32 length) {
        juce::MemoryBlock b;
        const juce::uint32 magic = 0x21324356;
        b.append (&magic, 4);
        b.append (&length, 4);
        b.append (text.data(), text.size());
        return b;
    };

    StratolumeAudioProcessor p;
    setPercent (p, "mix", 21.0f);

    // Deep nesting would exhaust the stack of the recursive XML parser.
    std::string deep = "<STATE>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // The stated length is right here, so the refusal must come from the text: 100000 elements
    // opened inside STATE and none closed.
    auto block = container (deep, (juce::uint32) deep.size());
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (param (p, "mix"), 21.0f);

    // Malformed UTF-8 inside the text is read safely; the parameters still load.
    const std::string broken = "<STATE><PARAM id=\"mix\" value=\"64\"/><PARAM id=\"influence\" value=\"50\"/>"
                               "<Frozen name=\"\xE5\xE5\xE5\" t=\"1\" r=\"0\" s=\"0\" w=\"0\" g=\"0\" h=\"0\" c=\"0\" p=\"900\" d=\"1\" k=\"0\"/></STATE>";
    block = container (broken, (juce::uint32) broken.size() + 40); // a length past the end is cut to the block
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (param (p, "mix"), 64.0f);
    ASSERT_TRUE (p.isFrozen());
    // E5 opens a three-byte character, but no continuation byte follows any of the three. Each is
    // replaced on its own by U+FFFD, which is EF BF BD in UTF-8, so three bytes become nine.
    EXPECT_EQ (p.getFrozenSnapshot().name, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST (PluginState, OnlyPlainStateXmlReachesTheParser)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool plain;
    };
    // Plain is narrower than well-formed: text between elements and 40 nested levels are legal XML
    // and still refused. Comments, line breaks and single quotes pass, so a state edited by hand
    // can load.
    const Case cases[] {
        { "a written state", R"(<?xml version="1.0" encoding="UTF-8"?> <STATE stateVersion="1"><PARAM id="mix" value="5.0"/></STATE>)", true },
        { "comments and line breaks", "<STATE>\r\n  <!-- saved by hand -->\n  <PARAM id='mix' value='5'/>\n</STATE>\n", true },
        { "text content", "<STATE>hello<PARAM id=\"mix\" value=\"5\"/></STATE>", false },
        { "unclosed element", "<STATE><PARAM id=\"mix\" value=\"5\">", false },
        { "mismatched end tag", "<STATE></STATES>", false },
        { "unquoted attribute", "<STATE a=1/>", false },
        { "two roots", "<STATE/><STATE/>", false },
        { "nesting too deep", [] { std::string s; for (int i = 0; i < 40; ++i) s += "<a>"; for (int i = 0; i < 40; ++i) s += "</a>"; return s; }(), false },
        // Found by fuzzing: the framework's parser never returns on this one.
        { "parser loop", "<?xml version=\"1.0\" encoding=\"UTF-4\"?> <STATE stateVersion=\"1\"><PARAM id=\"influenc\"/VC2!\x03"
                         "\x01"
                         "<?xml versio8\"/></S\xb5"
                         "\xb5"
                         "\xb5"
                         "TA\xb5"
                         "T-4\"?>E41200alue=\"0.5\"/><Frozen t==\"0.0\"/></STATE>",
          false },
    };

    for (const auto& c : cases)
    {
        // The raw bytes become a valid string first, since some rows, such as the last, are not
        // valid UTF-8.
        EXPECT_EQ (StateBlock::isPlainXml (Utf8Text::fromUntrusted (c.text.data(), c.text.size())), c.plain) << c.what;

        juce::MemoryBlock block;
        // A correct magic and an exact length, so that the block is judged by its text and not
        // turned away for its header.
        const juce::uint32 magic = StateBlock::kMagic, length = (juce::uint32) c.text.size();
        block.append (&magic, 4);
        block.append (&length, 4);
        block.append (c.text.data(), c.text.size());
        StratolumeAudioProcessor p;
        p.setStateInformation (block.getData(), (int) block.getSize()); // returns, whatever the text
    }
}
