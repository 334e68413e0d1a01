/*
 * Checks that choosing a weather in the settings panel's menu freezes the processor on exactly
 * that preset, and that the menu, the freeze switch, the saved state and the processor agree
 * afterwards. Items are plain ints: 0 is live, 1 to kItemCount - 1 are the presets, and
 * kFrozenLive is a freeze that carries no valid audition mark. Choices go in through the panel,
 * through Audition::apply or through a restored state, and are read back from the frozen snapshot,
 * which presetOf and sameWeather compare with the preset table. Where the sound counts, play runs
 * real blocks and metersOf supplies the numbers they must end on.
 */
#include "editor/panels/Audition.h"
#include "editor/panels/SettingsPanel.h"
#include "support/EditorTestKit.h"
#include "weather/ModEngine.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <functional>

using EditorTestKit::pumpMessages;
using EditorTestKit::Rig;

namespace
{
    // Item 0 is live and has no preset, so the presets start at item 1 and choices() at index 0:
    // item 5 reads choices()[4], the storm. The result of find is dereferenced at once, so pass
    // only 1 to kItemCount - 1.
    WeatherState presetOf (int item)
    {
        return *WeatherPresets::find (Audition::choices()[(size_t) item - 1].preset);
    }

    // Equality is decided on what toFields returns, so a member that toFields leaves out would not
    // be noticed here.
    bool sameWeather (const WeatherState& a, const WeatherState& b)
    {
        return FreezeCore::toFields (a) == FreezeCore::toFields (b);
    }

    // Takes the state the way a host does when it saves a project.
    juce::MemoryBlock saved (StratolumeAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // The counterpart of saved: hands the bytes back as a host does when it opens a project. JUCE
    // takes the size as an int, hence the cast.
    void restore (StratolumeAudioProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Plays silent blocks and returns the meters of the last one.
    std::array<float, ModTargets::numMeters> play (StratolumeAudioProcessor& p, double seconds)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        // Time advances in whole blocks of 512 samples at 48 kHz, about 10.7 ms each, and is
        // rounded up: 0.01 s plays one block and 1.0 s plays 94. Callers must have prepared the
        // processor for this rate and block size.
        for (double done = 0.0; done < seconds; done += 512.0 / 48000.0)
        {
            // processBlock works in place, so without this the output of one block would be the
            // input of the next.
            buffer.clear();
            p.processBlock (buffer, midi);
        }
        std::array<float, ModTargets::numMeters> meters {};
        for (int i = 0; i < ModTargets::numMeters; ++i)
            meters[(size_t) i] = p.getMeter (i);
        return meters;
    }

    // The expected result for play, computed straight from the weather with no blocks and no fade
    // in between. The meters lie together in the target array from firstMeter on, so meter 2 is
    // t[firstMeter + 2].
    std::array<float, ModTargets::numMeters> metersOf (const WeatherState& w)
    {
        const auto t = ModEngine::compute (w, 1.0f);
        std::array<float, ModTargets::numMeters> meters {};
        for (int i = 0; i < ModTargets::numMeters; ++i)
            meters[(size_t) i] = t[ModTargets::firstMeter + i];
        return meters;
    }

    // Separators and section headers have item ID 0 in JUCE. Skipping them keeps the index in the
    // returned list equal to the item number, which the language test relies on.
    juce::StringArray menuTexts (const juce::PopupMenu& menu)
    {
        juce::StringArray texts;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID > 0)
                texts.add (it.getItem().text);
        return texts;
    }
}

TEST (Audition, ChoosingEachWeatherFreezesTheProcessorOnExactlyIt)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);
    auto& p = *rig.processor;
    // prepareToPlay does not itself store the rate and block size in the JUCE base class; a host
    // wrapper sets them first, so a test that calls it directly has to do the same.
    p.setRateAndBufferSizeDetails (48000.0, 512);

    for (int item = 1; item < Audition::kItemCount; ++item)
    {
        // The snapshot is stamped with the current time, which cannot be known exactly, so it is
        // bracketed between a reading before the choice and one after it.
        const auto before = juce::Time::currentTimeMillis();
        panel.auditionControl.choose (item);
        const auto snapshot = p.getFrozenSnapshot();

        const auto preset = Audition::choices()[(size_t) item - 1].preset;
        EXPECT_TRUE (p.isFrozen()) << preset;
        EXPECT_TRUE (sameWeather (p.getFrozenWeather(), presetOf (item))) << preset;
        EXPECT_TRUE (sameWeather (snapshot.weather, presetOf (item))) << preset;
        EXPECT_EQ (snapshot.audition, preset);
        // The name is stored as UTF-8 bytes and has to be decoded before it is compared with a
        // juce::String.
        EXPECT_EQ (juce::String::fromUTF8 (snapshot.name.c_str()), Audition::itemText (item) + " (audition)");
        EXPECT_GE (snapshot.time, before);
        EXPECT_LE (snapshot.time, juce::Time::currentTimeMillis());
        EXPECT_TRUE (panel.freezeSwitch.getToggleState()) << preset;
        EXPECT_EQ (panel.auditionControl.getShownItem(), item);

        // What the audio thread plays from the first block on.
        p.prepareToPlay (48000.0, 512);
        // One block is enough only because the processor was prepared after the choice and so
        // starts on the new weather. Without that it would still be fading from the previous item,
        // as the next test shows.
        EXPECT_EQ (play (p, 0.01), metersOf (presetOf (item))) << preset;
    }

    panel.auditionControl.choose (Audition::kLive);
    EXPECT_FALSE (p.isFrozen());
    EXPECT_FALSE (panel.freezeSwitch.getToggleState());
}

// Here the processor is prepared once, before the second choice, so the storm arrives while
// playing and has to be faded in. The fade must be under way after 7.5 s and finished exactly
// after a further 8 s.
TEST (Audition, AChoiceIsCrossfadedAsALiveChangeIs)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);
    auto& p = *rig.processor;
    panel.auditionControl.choose (1); // calm
    p.setRateAndBufferSizeDetails (48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    ASSERT_EQ (play (p, 1.0), metersOf (presetOf (1)));

    panel.auditionControl.choose (5); // storm
    const auto storm = metersOf (presetOf (5));
    const auto halfway = play (p, 7.5);
    const int windMeter = 2;
    // The window from 20 to 80 % leaves the curve of the fade open. A jump would already read 100
    // % of the storm and fail the upper bound; a fade that had hardly begun would fail the lower
    // one.
    EXPECT_GT (halfway[windMeter], 0.2f * storm[windMeter]);
    EXPECT_LT (halfway[windMeter], 0.8f * storm[windMeter]);
    EXPECT_EQ (play (p, 8.0), storm);
}

TEST (Audition, SavingAndLoadingRestoresTheChoiceByteForByte)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);
    for (int item = 1; item < Audition::kItemCount; ++item)
    {
        panel.auditionControl.choose (item);
        const auto first = saved (*rig.processor);

        StratolumeAudioProcessor reopened;
        restore (reopened, first);
        // Saving again straight after loading must give the same bytes, so loading may not renew
        // the time, rebuild the name or drop the mark.
        EXPECT_EQ (saved (reopened), first) << item;
        EXPECT_EQ (Audition::itemFor (reopened.isFrozen(), reopened.getFrozenSnapshot()), item);
        EXPECT_TRUE (sameWeather (reopened.getFrozenWeather(), presetOf (item)));

        // This panel is built over a processor that is already frozen and is not told to refresh,
        // so its constructor has to pick up the choice and the switch position.
        SettingsPanel reopenedPanel (reopened);
        EXPECT_EQ (reopenedPanel.auditionControl.getShownItem(), item);
        EXPECT_TRUE (reopenedPanel.freezeSwitch.getToggleState());
    }
}

// The audition is one extra attribute on the "Frozen" node and nothing else:
// a build that does not know it reads the same numbers, name and time and so
// plays the same frozen weather.
TEST (Audition, AnOlderReaderSeesAPlainFrozenWeather)
{
    Rig rig;
    auto& p = *rig.processor;
    Audition::apply (p, 5, 1765000000000); // storm
    const auto auditioned = p.getFrozenSnapshot();
    // saved runs twice here, once for the data and once for the size. Both temporary blocks live
    // until the end of the full statement, so the pointer stays valid during the call, and the two
    // saves must be equally long.
    const auto auditionXml = juce::AudioProcessor::getXmlFromBinary (saved (p).getData(), (int) saved (p).getSize());
    ASSERT_NE (auditionXml, nullptr);

    auto plain = auditioned;
    // Only the mark is cleared; weather, name and time stay, so this state differs from the first
    // in nothing but the attribute.
    plain.audition.clear();
    p.applyFrozen (plain);
    const auto plainXml = juce::AudioProcessor::getXmlFromBinary (saved (p).getData(), (int) saved (p).getSize());

    auto* frozen = auditionXml->getChildByName ("Frozen");
    ASSERT_NE (frozen, nullptr);
    EXPECT_EQ (frozen->getStringAttribute ("audition"), "storm");
    EXPECT_EQ (frozen->getStringAttribute ("name"), "Storm (audition)");
    frozen->removeAttribute ("audition");
    // With the attribute removed the whole documents must match as text, so any further trace of
    // the audition elsewhere in the state would show up here.
    EXPECT_EQ (auditionXml->toString(), plainXml->toString());

    // Read without the mark, it is a freeze of that weather under that name.
    juce::MemoryBlock stripped;
    // setStateInformation expects JUCE's binary wrapping of the XML, so the edited document is
    // packed again before it is loaded.
    juce::AudioProcessor::copyXmlToBinary (*auditionXml, stripped);
    StratolumeAudioProcessor older;
    restore (older, stripped);
    const auto seen = older.getFrozenSnapshot();
    EXPECT_TRUE (older.isFrozen());
    EXPECT_TRUE (sameWeather (seen.weather, auditioned.weather));
    EXPECT_EQ (seen.name, auditioned.name);
    EXPECT_EQ (seen.time, auditioned.time);
    EXPECT_EQ (Audition::itemFor (older.isFrozen(), seen), Audition::kFrozenLive);
}

// A mark survives loading only when it is the exact id of a preset and the stored numbers are that
// preset's. Otherwise the mark is dropped, but the weather stays frozen.
TEST (Audition, AMarkThatDoesNotDescribeItsWeatherIsAPlainFreeze)
{
    const char* storm = R"(t="12" r="6" s="0" w="14" g="22" h="90" c="100" p="970" d="1" k="0" name="x" time="5")";
    struct Case
    {
        juce::String frozen;
        const char* audition;
    };
    // The first row is the accepted case; each other row breaks one thing: the letter case, an
    // unknown id, a known id over another weather's numbers, then t moved from 12 to 12.5 and k
    // from 0 to 2 under the right id.
    const Case cases[] {
        { juce::String (storm) + R"( audition="storm")", "storm" },
        { juce::String (storm) + R"( audition="Storm")", "" },
        { juce::String (storm) + R"( audition="tornado")", "" },
        { juce::String (storm) + R"( audition="snow")", "" },
        { juce::String (storm).replace ("t=\"12\"", "t=\"12.5\"") + R"( audition="storm")", "" },
        { juce::String (storm).replace ("k=\"0\"", "k=\"2\"") + R"( audition="storm")", "" },
    };
    for (const auto& c : cases)
    {
        // A new processor for each row, so that a mark accepted in one cannot linger into the
        // next.
        StratolumeAudioProcessor p;
        const auto xml = juce::parseXML ("<STATE><PARAM id=\"influence\" value=\"100\"/><Frozen " + c.frozen + "/></STATE>");
        ASSERT_NE (xml, nullptr);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        restore (p, block);
        EXPECT_TRUE (p.isFrozen()) << c.frozen;
        EXPECT_EQ (p.getFrozenSnapshot().audition, c.audition) << c.frozen;
    }
}

// The switch and the menu are two views of one freeze: every sequence of
// three uses, in any order, leaves them saying the same as the processor.
TEST (Audition, SwitchAndMenuAgreeInEveryOrderOfUse)
{
    Rig rig;
    rig.server.serveFixtures();
    rig.pass(); // live weather, which the switch may freeze (the fallback it may not)
    auto& p = *rig.processor;
    SettingsPanel panel (p);

    // Made by a separate processor, so that preparing the state does not touch the one under test.
    juce::MemoryBlock snowState;
    {
        StratolumeAudioProcessor other;
        Audition::apply (other, 3, 1);
        other.getStateInformation (snowState);
    }

    struct Action
    {
        const char* name;
        std::function<int (int)> run;
    }; // run: expected item before -> after
    // Each action performs one use and returns the item that must then be shown. The switch turns
    // live into kFrozenLive and any freeze, auditioned or not, into live; its click is posted, so
    // messages are pumped before returning. Arrow down goes to item 1 from both live and
    // kFrozenLive, which lies below 0, hence the jmax. Loading a state changes the processor
    // behind the panel's back, so the panel is told to read it again.
    const Action actions[] {
        { "menu storm", [&] (int) { panel.auditionControl.choose (5); return 5; } },
        { "menu live", [&] (int) { panel.auditionControl.choose (Audition::kLive); return (int) Audition::kLive; } },
        { "switch", [&] (int e) { panel.freezeSwitch.triggerClick(); pumpMessages (2); return e == Audition::kLive ? (int) Audition::kFrozenLive : (int) Audition::kLive; } },
        { "arrow down", [&] (int e) { panel.auditionControl.keyPressed (juce::KeyPress (juce::KeyPress::downKey)); return juce::jmax (0, e) + 1; } },
        { "host loads snow", [&] (int) { restore (p, snowState); panel.showFreezeState(); return 3; } },
    };

    const int n = (int) std::size (actions);
    // The number is read as three digits in base 5, lowest first, which covers all 125 sequences.
    // Sequence 7 gives 7 % 5 = 2, then 1, then 0: switch, menu live, menu storm.
    for (int sequence = 0; sequence < n * n * n; ++sequence)
    {
        // Every sequence starts live and with an empty snapshot, so its result cannot depend on
        // the one before.
        panel.auditionControl.choose (Audition::kLive);
        p.applyFrozen ({});
        panel.showFreezeState();
        int expected = Audition::kLive;
        juce::String done;
        for (int step = 0, code = sequence; step < 3; ++step, code /= n)
        {
            const auto& action = actions[code % n];
            expected = action.run (expected);
            done << action.name << "; ";

            const bool frozen = p.isFrozen();
            const auto snapshot = p.getFrozenSnapshot();
            // ASSERT stops at the first disagreement, since each later expectation builds on this
            // one; the text in done then names the steps that led here.
            ASSERT_EQ (panel.auditionControl.getShownItem(), expected) << done;
            ASSERT_EQ (Audition::itemFor (frozen, snapshot), expected) << done;
            ASSERT_EQ (panel.freezeSwitch.getToggleState(), frozen) << done;
            ASSERT_EQ (frozen, expected != Audition::kLive) << done;
            // Live and kFrozenLive have no preset to compare with, and presetOf would index
            // outside the list for them.
            if (expected > Audition::kLive)
            {
                ASSERT_TRUE (sameWeather (p.getFrozenWeather(), presetOf (expected))) << done;
            }
        }
    }
}

TEST (Audition, TwoInstancesKeepTheirOwnChoiceAndTheSettingsFileIsLeftAlone)
{
    Rig rig;
    rig.pass();
    const auto file = rig.folder.settingsFile();
    // The file has to exist beforehand: a missing file reads as empty text, and the comparison at
    // the end would then prove nothing.
    ASSERT_TRUE (file.existsAsFile());
    const auto textBefore = file.loadFileAsString();
    const auto timeBefore = file.getLastModificationTime();

    StratolumeAudioProcessor second;
    SettingsPanel first (*rig.processor), other (second);
    first.auditionControl.choose (5); // storm
    other.auditionControl.choose (7); // fog at night
    EXPECT_EQ (rig.processor->getFrozenSnapshot().audition, "storm");
    EXPECT_EQ (second.getFrozenSnapshot().audition, "fog-night");

    other.auditionControl.choose (Audition::kLive);
    EXPECT_FALSE (second.isFrozen());
    EXPECT_EQ (rig.processor->getFrozenSnapshot().audition, "storm");
    EXPECT_TRUE (sameWeather (rig.processor->getFrozenWeather(), presetOf (5)));

    // Leaves a write from another thread a moment to land before the file is compared.
    juce::Thread::sleep (20);
    EXPECT_EQ (file.loadFileAsString(), textBefore);
    EXPECT_EQ (file.getLastModificationTime(), timeBefore);
}

TEST (Audition, TextsInBothLanguages)
{
    struct Case
    {
        int language;
        const char* live;
        const char* title;
        const char* storm;
        const char* place;
        const char* status;
        const char* frozenLive;
    };
    const Case cases[] {
        { 1, "Live", "Audition weather", "Storm", "Storm (audition)", "AUDITION (chosen, not live)", "Frozen" },
        { 2, "ライブ", "天気を試聴", "嵐", "嵐 (試聴)", "試聴中 (ライブではありません)", "固定中" },
    };
    for (const auto& c : cases)
    {
        // The language goes into the settings the rig starts from, so the editor is built in it
        // and not switched later.
        auto stored = Rig::englishSettings();
        stored.language = c.language;
        Rig rig (stored);
        rig.server.serveFixtures();
        rig.pass();
        auto editor = rig.openEditor();
        auto& panel = editor->getSettingsPanel();
        const auto u = [] (const char* s) { return juce::String::fromUTF8 (s); };

        EXPECT_EQ (panel.auditionControl.getText(), u (c.live));
        EXPECT_EQ (panel.auditionControl.getTitle(), u (c.title));
        EXPECT_TRUE (panel.auditionControl.getDescription().isNotEmpty());
        const auto menu = menuTexts (panel.auditionControl.createMenu());
        ASSERT_EQ (menu.size(), Audition::kItemCount);
        EXPECT_EQ (menu[0], u (c.live));
        EXPECT_EQ (menu[5], u (c.storm));

        panel.auditionControl.choose (5);
        editor->refresh();
        EXPECT_EQ (panel.auditionControl.getText(), u (c.storm));
        // The name is made in the language in use when the weather is chosen and is stored with
        // the freeze.
        EXPECT_EQ (juce::String::fromUTF8 (rig.processor->getFrozenSnapshot().name.c_str()), u (c.place));
        EXPECT_EQ (editor->getWeatherPanel().placeName, u (c.place));
        EXPECT_TRUE (editor->getWeatherPanel().statusText.startsWith (u (c.status))) << editor->getWeatherPanel().statusText;

        // The freeze switch over the live weather: frozen, but no audition.
        panel.freezeSwitch.triggerClick();
        pumpMessages();
        panel.freezeSwitch.triggerClick();
        pumpMessages();
        editor->refresh();
        EXPECT_EQ (panel.auditionControl.getText(), u (c.frozenLive));
        EXPECT_FALSE (editor->getWeatherPanel().statusText.startsWith (u (c.status)));
    }
}

// Screen readers: see the window tests, which need a real window.
TEST (Audition, ArrowsHomeAndEndChooseFromTheKeyboard)
{
    Rig rig;
    auto& p = *rig.processor;
    L10n::setSetting (1);
    SettingsPanel panel (p);
    auto& control = panel.auditionControl;

    EXPECT_TRUE (control.getWantsKeyboardFocus());
    struct Key
    {
        int code;
        int item;
    };
    // Each key acts on the item the previous one left, so the order matters: 0, 1, 2, then End to
    // 9, where Down stays, Up to 8 and Home back to live.
    for (const auto& k : { Key { juce::KeyPress::downKey, 1 }, Key { juce::KeyPress::downKey, 2 }, Key { juce::KeyPress::endKey, 9 },
                           Key { juce::KeyPress::downKey, 9 }, Key { juce::KeyPress::upKey, 8 }, Key { juce::KeyPress::homeKey, 0 } })
    {
        EXPECT_TRUE (control.keyPressed (juce::KeyPress (k.code)));
        EXPECT_EQ (Audition::itemFor (p.isFrozen(), p.getFrozenSnapshot()), k.item);
        EXPECT_EQ (control.getShownItem(), k.item);
    }
    // An unused key must be reported as not handled, so that JUCE can offer it to the parent
    // components.
    EXPECT_FALSE (control.keyPressed (juce::KeyPress ('x')));
}
