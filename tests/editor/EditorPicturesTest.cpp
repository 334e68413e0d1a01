/*
 * Renders the plugin editor to images and checks pixels, texts and panel values against the
 * weather that was fed in. The first test walks a table in which each row gets its own rig, so
 * settings, server replies and processor state do not carry over from row to row. Within a row the
 * order matters: replies are set up first, then the editor opens, the rig makes its pass, silence
 * is played, the picture settles and is rendered, and only then does the row's check run. The
 * second test draws one editor at two sizes and compares them.
 */
#include "editor/EditorPicture.h"
#include "support/EditorTestKit.h"
#include "support/Fixtures.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// The editor drawn offscreen for a table of states, each reached through the
// real service (loopback weather), processor and poll, then checked where a
// fault would show. Set STRATOLUME_PICTURES_OUT to a folder to keep the PNGs.

using EditorTestKit::Rig;

namespace
{
    // The result is dereferenced unchecked, so the name must be one that the presets contain.
    WeatherState preset (const char* name) { return *WeatherPresets::find (name); }

    // Built by hand rather than from a preset; fields not set here keep the defaults of
    // WeatherState.
    WeatherState clearNight()
    {
        WeatherState w;
        w.temperature = 9.0f;
        w.cloud = 10.0f;
        w.wind = 1.0f;
        w.gust = 2.0f;
        w.isDay = false;
        return w;
    }

    // Prepares the processor anew on each call, then runs whole blocks, so the length rounds up:
    // 0.01 s is 480 samples and still plays one block of 512.
    void playSilence (StratolumeAudioProcessor& processor, double seconds)
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int done = 0; done < (int) (seconds * 48000.0); done += 512)
        {
            // processBlock works in place, so the buffer holds the last block's output and must be
            // cleared to be silent again.
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
    }

    // The panel's pixel at a point of its own, in the editor picture.
    juce::Colour panelPixel (StratolumeAudioProcessorEditor& editor, const juce::Image& picture, float fx, float fy)
    {
        auto& panel = editor.getWeatherPanel();
        // fx and fy are fractions of the panel's size, converted to editor coordinates. These
        // index the picture directly, so it must have been rendered at the editor's present size,
        // one pixel per unit.
        const auto p = editor.getLocalPoint (&panel, juce::Point<float> (fx * (float) panel.getWidth(), fy * (float) panel.getHeight()));
        return picture.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
    }

    // Selects how far a row gets: none skips the rig's pass, live gives the server a forecast
    // first, and offline makes the pass without setting up any replies.
    enum class Network
    {
        none,
        live,
        offline
    };

    struct State
    {
        const char* file;
        Network network;
        WeatherState weather;
        int language; // 1 English, 2 Japanese
        bool frozen;
        bool settingsOpen;
        // Runs after the picture is rendered, so it may look at both the pixels and the editor's
        // live state.
        std::function<void (StratolumeAudioProcessorEditor&, const juce::Image&)> check;
    };
}

TEST (EditorPictures, TableOfStates)
{
    const auto& panelOf = [] (StratolumeAudioProcessorEditor& e) -> WeatherPanel& { return e.getWeatherPanel(); };

    const State states[] {
        { "loading", Network::none, {}, 1, false, false, [&] (auto& e, auto& picture) {
             EXPECT_EQ (panelOf (e).statusText, "starting...");
             const auto sky = panelPixel (e, picture, 0.8f, 0.26f);
             // Red and blue less than 30 apart means a nearly grey pixel; a plain blue sky would
             // fail.
             EXPECT_LT (std::abs ((int) sky.getBlue() - (int) sky.getRed()), 30) << "the veil hides the sky";
         } },
        { "clear-day", Network::live, preset ("calm"), 1, false, false, [&] (auto& e, auto& picture) {
             EXPECT_TRUE (panelOf (e).statusText.startsWith ("LIVE"));
             const auto sun = panelPixel (e, picture, 0.8f, 0.26f);
             EXPECT_GT ((int) sun.getRed(), 230) << "the sun";
             // High red with limited blue asks for a warm colour, so neither white cloud nor blue
             // sky passes.
             EXPECT_LT ((int) sun.getBlue(), 180);
         } },
        { "clear-night", Network::live, clearNight(), 1, false, false, [&] (auto& e, auto& picture) {
             // Samples at 0.26 + 0.0425 = 0.3025 of the panel's height, a little below the point
             // used for the sun.
             const auto moon = panelPixel (e, picture, 0.8f, 0.26f + 0.085f * 0.5f);
             EXPECT_GT (moon.getBrightness(), 0.8f) << "the moon";
             const auto sky = panelPixel (e, picture, 0.5f, 0.05f);
             EXPECT_LT (sky.getBrightness(), 0.3f) << "a dark sky";
         } },
        { "thunderstorm", Network::live, preset ("thunderstorm"), 1, false, false, [&] (auto& e, auto&) {
             EXPECT_LT (panelOf (e).getSinceStrike(), 0.3f) << "a bolt on screen";
             EXPECT_GE (panelOf (e).getBolt().size(), 2u);
         } },
        { "heavy-snow", Network::live, preset ("snow"), 1, false, false, [&] (auto& e, auto&) {
             EXPECT_EQ (WeatherScene::conditionText (panelOf (e).weather, 2), "Heavy snow");
         } },
        { "fog", Network::live, preset ("fog-night"), 1, false, false, [&] (auto& e, auto&) {
             EXPECT_EQ (WeatherScene::conditionText (panelOf (e).weather, 2), "Foggy");
         } },
        { "heatwave", Network::live, preset ("heatwave"), 1, false, false, [&] (auto& e, auto&) {
             EXPECT_EQ (WeatherScene::conditionText (panelOf (e).weather, 2), "Scorching");
             EXPECT_GT (panelOf (e).getLevels()[WeatherScene::heat], 0.99f);
         } },
        { "offline-fixed", Network::offline, {}, 1, false, false, [&] (auto& e, auto&) {
             // Only the beginning is compared, so text may follow it.
             EXPECT_TRUE (panelOf (e).statusText.startsWith ("OFFLINE (fixed: sunny 20C)"));
             EXPECT_EQ (panelOf (e).dataState, 1);
         } },
        { "frozen", Network::live, preset ("cold"), 1, true, false, [&] (auto& e, auto&) {
             EXPECT_EQ (panelOf (e).statusText, "FROZEN");
         } },
        { "settings", Network::live, preset ("rain"), 1, false, true, [&] (auto& e, auto&) {
             EXPECT_TRUE (e.getSettingsPanel().isVisible());
         } },
        { "thunderstorm-ja", Network::live, preset ("thunderstorm"), 2, false, false, [&] (auto& e, auto&) {
             EXPECT_EQ (WeatherScene::conditionText (panelOf (e).weather, 2), juce::String::fromUTF8 ("雷雨"));
         } },
        { "settings-ja", Network::live, preset ("snow"), 2, false, true, [&] (auto& e, auto&) {
             EXPECT_EQ (e.getSettingsPanel().setButton.getButtonText(), juce::String::fromUTF8 ("決定"));
         } },
    };

    const char* keepIn = std::getenv ("STRATOLUME_PICTURES_OUT");
    ServiceTestKit::TempFolder scratch;
    // juce::File expects an absolute path, so the variable should hold one.
    const juce::File out = keepIn != nullptr ? juce::File (keepIn) : scratch.get();
    out.createDirectory();

    for (const auto& s : states)
    {
        // Adds the row's name to failure messages, since all rows share the lines below.
        SCOPED_TRACE (s.file);
        auto settings = Rig::englishSettings();
        settings.language = s.language;
        Rig rig (settings);
        if (s.network == Network::live)
        {
            rig.server.serveFixtures();
            rig.server.on ("forecast", EditorTestKit::forecastFor (s.weather));
        }

        auto editor = rig.openEditor();
        // Without the pass the panel keeps its starting text, which the loading row expects.
        if (s.network != Network::none)
            rig.pass();
        if (s.frozen)
        {
            editor->refresh(); // the switch is enabled once the poll has seen weather
            editor->getSettingsPanel().freezeSwitch.triggerClick();
            // triggerClick only posts a message; the click takes effect once the queue is pumped,
            // so this must come before the assertion.
            EditorTestKit::pumpMessages();
            ASSERT_TRUE (rig.processor->isFrozen());
        }
        // 16 s at 48 kHz is 768000 samples, exactly 1500 blocks.
        playSilence (*rig.processor, 16.0);
        if (s.settingsOpen)
            editor->toggleSettings();

        EditorPicture::settle (*editor, 2.0f);
        const auto picture = EditorPicture::render (*editor);
        // A wrong size ends the whole test, later rows included, because the pixel checks rely on
        // it.
        ASSERT_EQ (picture.getWidth(), 600);
        ASSERT_EQ (picture.getHeight(), 364);
        s.check (*editor, picture);

        const auto file = out.getChildFile (juce::String (s.file) + ".png");
        EXPECT_TRUE (EditorPicture::writePng (picture, file));
        // The size floor catches a file that was created but holds next to nothing.
        EXPECT_GT (file.getSize(), 1000);
    }
}

TEST (EditorPictures, TwiceTheSizeIsTheSamePictureScaled)
{
    Rig rig;
    rig.server.serveFixtures();
    rig.server.on ("forecast", EditorTestKit::forecastFor (preset ("calm")));
    auto editor = rig.openEditor();
    rig.pass();
    // Settled once, ahead of both renders, so that only the size differs between them.
    EditorPicture::settle (*editor, 1.0f, false);
    const auto small = EditorPicture::render (*editor);
    // Twice 600 by 364. From here on panelPixel computes positions for the new size, so it can
    // only be used with the large picture.
    editor->setSize (1200, 728);
    const auto large = EditorPicture::render (*editor);
    ASSERT_EQ (large.getWidth(), 1200);
    ASSERT_EQ (large.getHeight(), 728);

    // The sun sits at the same place, relative to the window.
    const auto sunSmall = panelPixel (*editor, large, 0.8f, 0.26f);
    EXPECT_GT ((int) sunSmall.getRed(), 230);
    // Doubling maps (300, 5) to (600, 10). Exact equality holds only where the colour is the same
    // at both scales, so a point on an edge or in fine detail would not do.
    EXPECT_EQ (small.getPixelAt (300, 5), large.getPixelAt (600, 10));
}
