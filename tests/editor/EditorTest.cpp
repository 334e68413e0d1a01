/*
 * Checks what the editor shows and does: status line, place, language, meters, layout, and opening
 * and closing. The usual path is to build a Rig, open an editor on its processor, let the weather
 * service work with rig.pass(), and refresh the editor so that it takes up the result before
 * anything is compared. Where a state exists only in the middle of a pass, the pass runs on a
 * second thread and a held server answer keeps it there while the test thread reads the editor.
 * The language setting is shared by the open editors, so the language tests set it or change it
 * themselves.
 */
#include "editor/EditorLayout.h"
#include "editor/panels/EditorPoll.h"
#include "support/EditorTestKit.h"
#include "support/Fixtures.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <atomic>
#include <thread>

using EditorTestKit::pumpMessages;
using EditorTestKit::Rig;

namespace
{
    // In milliseconds, the unit of juce::Time::currentTimeMillis().
    constexpr juce::int64 kMinute = 60000;

    // A copy of what the editor shows at one moment. It stays as it was when the editor moves on,
    // so a state caught in the middle of a pass can be compared after the pass has ended.
    struct Shown
    {
        juce::String place, status;
        int dataState;
        bool freezeEnabled;
    };

    // Refreshes the editor before reading it, so each call also brings the editor up to date with
    // the service and the processor. Two calls can therefore give different answers.
    Shown shownBy (StratolumeAudioProcessorEditor& editor)
    {
        editor.refresh();
        auto& panel = editor.getWeatherPanel();
        return { panel.placeName, panel.statusText, panel.dataState, editor.getSettingsPanel().freezeSwitch.isEnabled() };
    }

    // A handler that holds its request until released (at most 4 s, below
    // the test service's deadline), so a test can look at the editor while
    // the service is in the middle of a pass.
    struct HeldAnswer
    {
        // Atomic because two threads meet here: the handler sets entered and polls released, the
        // test does the reverse. The body is a plain string, so it has to be filled in before the
        // pass starts.
        std::atomic<bool> entered { false }, released { false };
        juce::String body;

        LoopbackServer::Handler handler()
        {
            // Captures this, so the HeldAnswer must stay alive and in place for as long as a
            // request can reach the handler.
            return [this] (const LoopbackServer::Request&) {
                entered = true;
                // 400 sleeps of 10 ms make the 4 s limit. Once released is set it stays set, so
                // later requests to the same handler are answered without waiting.
                for (int i = 0; i < 400 && ! released; ++i)
                    juce::Thread::sleep (10);
                return LoopbackServer::Reply { 200, body, LoopbackServer::Mode::normal };
            };
        }
    };
}

TEST (EditorShell, RightAfterStartup)
{
    // No pass runs in this test, so the editor has only its startup state to show: no place, data
    // state 0 and nothing to freeze.
    Rig rig;
    auto editor = rig.openEditor();

    EXPECT_EQ (editor->getWidth(), 600);
    EXPECT_EQ (editor->getHeight(), 364);
    EXPECT_FALSE (editor->getSettingsPanel().isVisible());

    const auto shown = shownBy (*editor);
    EXPECT_EQ (shown.place, "...");
    EXPECT_EQ (shown.status, "starting...");
    EXPECT_EQ (shown.dataState, 0);
    EXPECT_FALSE (shown.freezeEnabled);
    EXPECT_EQ (editor->getSettingsButton().label, "Settings");
}

TEST (EditorShell, StatusLineThroughTheRealService)
{
    // Read once for the whole table, so the saved times of all rows are counted back from the same
    // moment.
    const auto now = juce::Time::currentTimeMillis();
    struct Case
    {
        const char* what;
        Settings settings;
        bool serveFixtures;
        bool failForecast;
        const char* status;
        // Null where the row does not fix the place; the loop then only checks that the startup
        // dots have gone.
        const char* place;
        int dataState;
    };
    // Saved weather is placed half a minute inside the minute it names, so
    // the age is stable while the test runs.
    const Case cases[] {
        { "no network, nothing saved", Rig::englishSettings(), false, false,
          "OFFLINE (fixed: sunny 20C)   Location unknown (using Tokyo)", nullptr, 1 },
        { "saved 119 minutes ago", EditorTestKit::cityWithWeatherAt (now - 119 * kMinute - 30000), false, false,
          "CACHED   updated 119 min ago", "Fuchu", 2 },
        { "saved 120 minutes ago", EditorTestKit::cityWithWeatherAt (now - 120 * kMinute - 30000), false, false,
          "CACHED   updated 2 h ago", "Fuchu", 2 },
        { "offline on the last value", EditorTestKit::cityWithWeatherAt (now - 7 * 60 * kMinute - 30000), true, true,
          "OFFLINE (last value)   updated 7 h ago", "Fuchu", 2 },
        { "live", Rig::englishSettings(), true, false, "LIVE   updated 0 min ago", nullptr, 2 },
    };

    // The ages round down: 119 min 30 s shows as "119 min", 120 min 30 s as "2 h", so the two
    // middle rows sit on either side of the change from minutes to hours.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (c.settings);
        if (c.serveFixtures)
            rig.server.serveFixtures();
        // Only the forecast fails, with a 500. The row's saved weather is 7 h old, and that is
        // what the editor has to fall back on.
        if (c.failForecast)
            rig.server.on ("forecast", LoopbackServer::Reply { 500, "busy", LoopbackServer::Mode::normal });

        auto editor = rig.openEditor();
        // The first letter of the expected status picks the path: a row starting with C skips the
        // pass, the OFFLINE and LIVE rows need one. A new row whose status starts with C will not
        // get a pass either.
        if (c.status[0] != 'C') // cached weather shows straight from the startup load
            rig.pass();

        const auto shown = shownBy (*editor);
        EXPECT_EQ (shown.status, juce::String (c.status));
        EXPECT_EQ (shown.dataState, c.dataState);
        EXPECT_TRUE (shown.freezeEnabled);
        if (c.place != nullptr)
        {
            EXPECT_EQ (shown.place, juce::String (c.place));
        }
        EXPECT_NE (shown.place, "...");
        // The settings panel repeats the place, and one refresh has to bring both to the same
        // text.
        EXPECT_EQ (editor->getSettingsPanel().placeLabel.getText(), shown.place);
    }
}

TEST (EditorShell, LocatingAndFetchingWhileAPassRuns)
{
    Rig rig;
    rig.server.serveFixtures();
    HeldAnswer ip, forecast;
    ip.body = Fixtures::ipApi;
    forecast.body = Fixtures::forecast (12.0);
    rig.server.on ("ip-api", ip.handler());
    rig.server.on ("forecast", forecast.handler());

    auto editor = rig.openEditor();
    // The pass blocks while an answer is held, so it needs its own thread; the editor is refreshed
    // and read on the test's thread.
    std::thread pass ([&rig] { rig.pass(); });

    ASSERT_TRUE (ServiceTestKit::eventually ([&] { return ip.entered.load(); }, 3000));
    const auto locating = shownBy (*editor);
    // The pass asks for the forecast only after the location is answered, so this release has to
    // come before the wait for the forecast below.
    ip.released = true;

    ASSERT_TRUE (ServiceTestKit::eventually ([&] { return forecast.entered.load(); }, 3000));
    const auto fetching = shownBy (*editor);
    forecast.released = true;
    pass.join();

    // Compared only after the join, from the copies taken while the pass was held.
    EXPECT_EQ (locating.status, "locating...");
    EXPECT_EQ (locating.place, "...");
    EXPECT_EQ (locating.dataState, 0);
    EXPECT_FALSE (locating.freezeEnabled);

    EXPECT_EQ (fetching.status, "fetching...");
    EXPECT_EQ (fetching.dataState, 0);

    // The pass is over, so this refresh takes up its result, including the 12.0 degrees put into
    // the forecast fixture above.
    const auto live = shownBy (*editor);
    EXPECT_TRUE (live.status.startsWith ("LIVE"));
    EXPECT_TRUE (editor->getWeatherPanel().dataArrived);
    EXPECT_FLOAT_EQ (editor->getWeatherPanel().weather.temperature, 12.0f);
}

TEST (EditorShell, SearchStatesInTheStatusLine)
{
    // Saved weather gives the line a normal front part. The search text is appended to it, which
    // is why the checks look only at the end of the line.
    Rig rig (EditorTestKit::cityWithWeatherAt (juce::Time::currentTimeMillis() - 10 * kMinute));
    rig.server.serveFixtures();
    auto editor = rig.openEditor();

    // Not found.
    rig.service().requestCity ("Atlantis");
    // requestCity() only places the request; the search itself is done in the pass.
    rig.pass();
    EXPECT_TRUE (shownBy (*editor).status.endsWith ("   City not found: Atlantis"));

    // Choices offered (this editor did not start the search: no menu).
    rig.server.on ("search", EditorTestKit::threeFuchus());
    rig.service().requestCity ("Fuchu, Japan");
    rig.pass();
    EXPECT_TRUE (shownBy (*editor).status.endsWith ("   Pick one: Fuchu, Japan"));

    // Searching, while frozen: the frozen marker and the search.
    editor->getSettingsPanel().freezeSwitch.triggerClick();
    // triggerClick() posts the click as a message, so the switch has not acted until the messages
    // are pumped.
    pumpMessages();
    ASSERT_TRUE (rig.processor->isFrozen());
    HeldAnswer search;
    search.body = "[]";
    rig.server.on ("search", search.handler());
    rig.service().requestCity ("Osaka");
    std::thread pass ([&rig] { rig.pass(); });
    ASSERT_TRUE (ServiceTestKit::eventually ([&] { return search.entered.load(); }, 3000));
    const auto searching = shownBy (*editor);
    search.released = true;
    pass.join();

    // Compared whole, unlike the lines above: a frozen status carries no age, so there is nothing
    // in it that changes with time.
    EXPECT_EQ (searching.status, "FROZEN   Searching: Osaka");
    EXPECT_EQ (searching.place, "Fuchu");
}

TEST (EditorShell, FrozenShowsTheSnapshotAndItsPlace)
{
    Rig rig (EditorTestKit::cityWithWeatherAt (juce::Time::currentTimeMillis() - 10 * kMinute));
    auto editor = rig.openEditor();
    auto& freeze = editor->getSettingsPanel().freezeSwitch;

    // The saved weather is there from startup, so the switch can be used without a pass.
    ASSERT_TRUE (shownBy (*editor).freezeEnabled);
    freeze.triggerClick();
    pumpMessages();
    ASSERT_TRUE (rig.processor->isFrozen());

    // The snapshot's place stays although the service moves on.
    rig.server.serveFixtures();
    rig.pass();

    const auto shown = shownBy (*editor);
    EXPECT_EQ (shown.status, "FROZEN");
    EXPECT_EQ (shown.place, "Fuchu");
    EXPECT_TRUE (freeze.getToggleState());
    // Still the temperature of a default WeatherState, not the one the pass has just fetched.
    EXPECT_EQ (editor->getWeatherPanel().weather.temperature, WeatherState {}.temperature);

    freeze.triggerClick();
    pumpMessages();
    EXPECT_FALSE (rig.processor->isFrozen());
    // LIVE right after unfreezing, with no further pass, shows that the service really had moved
    // on while the editor held the snapshot.
    EXPECT_TRUE (shownBy (*editor).status.startsWith ("LIVE"));
}

TEST (EditorShell, MetersFollowTheProcessor)
{
    Rig rig;
    auto editor = rig.openEditor();
    FreezeCore::Snapshot snapshot;
    snapshot.valid = true;
    snapshot.weather = *WeatherPresets::find ("worst");
    // A frozen snapshot gives the processor its weather directly, so the meters need no server and
    // no pass.
    rig.processor->applyFrozen (snapshot);

    rig.processor->setRateAndBufferSizeDetails (48000.0, 512);
    rig.processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // 200 blocks of 512 samples are 102400 samples, about 2.1 s of sound at 48 kHz.
    for (int i = 0; i < 200; ++i)
    {
        // processBlock() writes its output into the same buffer, so without this each block would
        // feed the last one's output back in as input.
        buffer.clear();
        rig.processor->processBlock (buffer, midi);
    }

    editor->refresh();
    const auto& meters = editor->getWeatherPanel().meters;
    // Exact equality works because no block is processed between the refresh and this loop, so the
    // processor's meters stand still.
    for (int i = 0; i < ModTargets::numMeters; ++i)
        EXPECT_EQ (meters[(size_t) i], EditorPoll::meterValue (rig.processor->getMeter (i))) << i;
    // Without this the loop above would also pass if every meter stayed at zero.
    EXPECT_GT (*std::max_element (meters.begin(), meters.end()), 0.0f);
}

TEST (EditorShell, LanguageChangeReachesEveryOpenEditorWithinOneRefresh)
{
    Rig rig;
    // Declared before its editor, so that it is destroyed after it.
    StratolumeAudioProcessor secondInstance;
    auto first = rig.openEditor();
    StratolumeAudioProcessorEditor second (secondInstance);
    rig.pass();
    first->refresh();
    second.refresh();

    first->getSettingsPanel().languageControl.choose (2);
    EXPECT_EQ (L10n::setting.load(), 2);
    // The choice is already in the settings file here, without a pass in between.
    EXPECT_EQ (ServiceTestKit::readSettings (rig.folder.get()).language, 2);

    // One refresh is all the second editor gets; its label, selected language, button text and
    // status line must all follow from it.
    second.refresh();
    EXPECT_EQ (second.getSettingsButton().label, juce::String::fromUTF8 ("設定"));
    EXPECT_EQ (second.getSettingsPanel().languageControl.selected, 2);
    EXPECT_EQ (second.getSettingsPanel().setButton.getButtonText(), juce::String::fromUTF8 ("決定"));
    EXPECT_TRUE (second.getWeatherPanel().statusText.startsWith (juce::String::fromUTF8 ("オフライン")));
    // The settings button follows its label's width.
    EXPECT_EQ (second.getSettingsButton().getWidth(), second.getSettingsButton().getIdealWidth());

    first->refresh();
    EXPECT_EQ (first->getSettingsPanel().languageControl.selected, 2);

    // The same way back, from the second editor to the first.
    second.getSettingsPanel().languageControl.choose (1);
    first->refresh();
    EXPECT_EQ (first->getSettingsButton().label, "Settings");
}

// The language stored in the settings file is the service's to read and the
// editor's to apply: an editor opens in it, even when the texts were in
// another language before, whether the service read it before or after the
// editor opened.
TEST (EditorShell, OpensInTheStoredLanguage)
{
    // True: the service has read the file before the editor opens. False: the editor opens first
    // and learns of the language by a refresh after the pass.
    for (const bool readFirst : { true, false })
    {
        auto stored = Rig::englishSettings();
        stored.language = 2;
        Rig rig (stored);
        // Puts the texts into English first, so that a Japanese label can only come from the
        // stored setting.
        L10n::setSetting (1);
        if (readFirst)
            rig.pass();
        auto editor = rig.openEditor();
        if (! readFirst)
        {
            rig.pass();
            editor->refresh();
        }
        EXPECT_EQ (editor->getSettingsButton().label, juce::String::fromUTF8 ("設定")) << readFirst;
        EXPECT_EQ (editor->getSettingsPanel().languageControl.selected, 2) << readFirst;
    }
}

TEST (EditorShell, ScalesWithTheWindowWidth)
{
    Rig rig;
    auto editor = rig.openEditor();
    // 1.5 times the 600 by 364 base size, so the rectangles below are base positions times 1.5:
    // the weather panel at 16, 12, 568, 292 becomes 24, 18, 852, 438.
    editor->setSize (900, 546);

    // Converts through the parents and their transforms, so the result is in window pixels
    // whatever scale the content has.
    const auto inEditor = [&] (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); };
    EXPECT_EQ (inEditor (editor->getWeatherPanel()), juce::Rectangle<int> (24, 18, 852, 438));
    EXPECT_EQ (inEditor (editor->getSettingsPanel()), juce::Rectangle<int> (24, 18, 852, 438));
    EXPECT_EQ (inEditor (editor->getCaption()), juce::Rectangle<int> (456, 471, 420, 24));
    EXPECT_EQ (inEditor (editor->getFooterLink()).getY(), juce::roundToInt (331 * 1.5));
    EXPECT_EQ (inEditor (editor->getSettingsPanel().cityEditor), juce::Rectangle<int> (54, 285, 420, 45));

    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 400);
    EXPECT_EQ (limits->getMaximumWidth(), 1200);
    // 400 * 364 / 600 is 242.67, cut to 242; the largest height, 1200 * 364 / 600, is exactly 728.
    EXPECT_EQ (limits->getMinimumHeight(), 242);
    EXPECT_EQ (limits->getMaximumHeight(), 728);
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 600.0 / 364.0);
    EXPECT_TRUE (editor->isResizable());
}

TEST (EditorShell, CaptionLetsClicksThroughAndOnlyTheLinkTextReacts)
{
    Rig rig;
    auto editor = rig.openEditor();
    auto& content = editor->getContent();

    // These points are in the content's unscaled coordinates. getComponentAt() gives the content
    // itself when no child takes the point, so this one, inside the caption's bounds, shows that
    // the caption lets it through.
    EXPECT_EQ (content.getComponentAt (580, 322), &content); // on the caption's text
    EXPECT_EQ (content.getComponentAt (583, 338), &editor->getFooterLink());
    EXPECT_EQ (content.getComponentAt (310, 338), &content); // left of the link's text
}

TEST (EditorShell, SettingsOpenAndClose)
{
    Rig rig;
    auto editor = rig.openEditor();
    auto& settings = editor->getSettingsPanel();

    editor->getSettingsButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE (settings.isVisible());
    editor->getSettingsButton().triggerClick();
    pumpMessages();
    EXPECT_FALSE (settings.isVisible());

    // Called directly rather than by a posted click, so the panel is open at once and no messages
    // need pumping.
    editor->getWeatherPanel().onPlaceClick();
    EXPECT_TRUE (settings.isVisible());
    settings.closeButton.triggerClick();
    pumpMessages();
    EXPECT_FALSE (settings.isVisible());
}

TEST (EditorShell, OpeningAndClosingWhileAudioRuns)
{
    Rig rig;
    rig.server.serveFixtures();
    rig.processor->setRateAndBufferSizeDetails (48000.0, 256);
    rig.processor->prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (! stop)
        {
            buffer.clear();
            rig.processor->processBlock (buffer, midi);
            // A block every few milliseconds, as an audio device asks for them;
            // a thread that never rests starves the others under valgrind.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Taken before the first editor opens, to show at the end that no desktop window was left
    // behind.
    const int componentsBefore = juce::Desktop::getInstance().getNumComponents();
    for (int i = 0; i < 24; ++i)
    {
        // Owned by this round and deleted at its end. createEditorIfNeeded() hands back the active
        // editor while there is one, so a new one is made only because the last has gone.
        std::unique_ptr<juce::AudioProcessorEditor> editor (rig.processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        auto& ours = dynamic_cast<StratolumeAudioProcessorEditor&> (*editor);
        ours.refresh();
        // Opens the settings in every other round, so editors are drawn and destroyed both with
        // the panel open and with it closed.
        if (i % 2 == 0)
            ours.toggleSettings();
        ours.getWeatherPanel().advance (0.05f);
        // Makes the whole editor paint although it is in no window; the picture itself is not
        // needed.
        juce::ignoreUnused (ours.createComponentSnapshot (ours.getLocalBounds()));
        // Rounds 0, 8 and 16 run a pass, so the weather is also updated while an editor is open
        // and audio is running.
        if (i % 8 == 0)
            rig.pass();
    }

    stop = true;
    audio.join();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), componentsBefore);
    EXPECT_EQ (rig.processor->getActiveEditor(), nullptr);
}
