#include "editor/panels/WeatherPanel.h"
#include "editor/PluginEditor.h"
#include "editor/panels/WeatherScene.h"
#include "support/EditorTestKit.h"
#include "support/Pictures.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using EditorTestKit::mouseAt;
using namespace WeatherScene;

namespace
{
    WeatherState weatherWith (float rain, float snow, float wind = 2.0f, int kind = 0, float temperature = 20.0f,
                              float cloud = 20.0f, bool isDay = true)
    {
        WeatherState w;
        w.rain = rain;
        w.snow = snow;
        w.wind = wind;
        w.kind = kind;
        w.temperature = temperature;
        w.cloud = cloud;
        w.isDay = isDay;
        return w;
    }

    using Pictures::paintOf;

    // The panel as the editor's first poll with data leaves it.
    void showWeather (WeatherPanel& panel, const WeatherState& w, int dataState = 2)
    {
        panel.weather = w;
        panel.dataState = dataState;
        panel.dataArrived = true;
        panel.advance (0.033f);
    }
}

TEST (WeatherPanelTexts, ConditionLabelRules)
{
    EditorTestKit::LanguageGuard language;
    L10n::setSetting (1);

    struct Case
    {
        const char* what;
        WeatherState w;
        int dataState;
        Str expected;
    };
    const Case cases[] {
        { "no data yet", weatherWith (10, 2, 2, 2), 0, Str::Loading },
        { "thunder beats heavy rain", weatherWith (10, 0, 2, 2), 2, Str::Thunderstorm },
        { "fog", weatherWith (0, 0, 2, 1), 2, Str::Foggy },
        { "snow is tested before rain", weatherWith (10, 0.06f), 2, Str::Snow },
        { "heavy snow above 1 cm", weatherWith (0, 1.1f), 2, Str::HeavySnow },
        { "4.9 mm is rain", weatherWith (4.9f, 0), 2, Str::Rain },
        { "5.0 mm is heavy rain", weatherWith (5.0f, 0), 2, Str::HeavyRain },
        { "0.05 mm falls through to the later rules", weatherWith (0.05f, 0), 2, Str::Clear },
        { "stormy wind", weatherWith (0, 0, 10), 2, Str::StormyWind },
        { "freezing", weatherWith (0, 0, 2, 0, 0.0f), 2, Str::Freezing },
        { "scorching", weatherWith (0, 0, 2, 0, 33.0f), 2, Str::Scorching },
        { "cloudy", weatherWith (0, 0, 2, 0, 20, 70), 2, Str::Cloudy },
        { "clear night", weatherWith (0, 0, 2, 0, 20, 20, false), 2, Str::ClearNight },
    };
    for (const auto& c : cases)
        EXPECT_EQ (conditionId (c.w, c.dataState), c.expected) << c.what;

    EXPECT_EQ (conditionText (WeatherState {}, 1), "Clear  (fixed)");
    EXPECT_EQ (temperatureText (WeatherState {}, 0), juce::String::fromUTF8 ("--°C"));
    EXPECT_EQ (temperatureText (weatherWith (0, 0, 2, 0, -3.25f), 2), juce::String::fromUTF8 ("-3.2°C"));

    WeatherState w;
    w.wind = 4.46f;
    w.gust = 9.5f;
    w.humidity = 70.5f;
    w.rain = 0.6f;
    w.snow = 0;
    w.cloud = 88.4f;
    w.pressure = 1008.5f;
    const auto lines = readingsLines (w);
    EXPECT_EQ (lines[0], "Wind 4.5 m/s (gust 9.5)");
    EXPECT_EQ (lines[1], "Rain 0.6 mm/h   Snow 0.0 cm/h");
    EXPECT_EQ (lines[2], "Humidity 71%   Cloud 88%");
    EXPECT_EQ (lines[3], "Pressure 1009 hPa");
}

// The texts are laid out once and kept between frames: every change of what
// they show, of the panel's size or of the language lays them out again at
// once, before any tick.
TEST (WeatherPanelTexts, KeptLayoutFollowsEveryChangeAtOnce)
{
    EditorTestKit::LanguageGuard language;
    L10n::setSetting (1);
    WeatherPanel panel;
    panel.setSize (568, 292);
    panel.placeName = "Fuchu";
    panel.statusText = "LIVE   updated 3 min ago";
    showWeather (panel, weatherWith (0, 0, 2, 0, 12.0f));
    for (int i = 0; i < 60; ++i)
        panel.advance (0.033f);

    const auto laidOut = [&] {
        juce::StringArray all;
        for (const auto& item : panel.textItems())
            all.add (juce::String (item.role) + "|" + item.text + "|" + item.area.toString());
        return all;
    };
    struct Change
    {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] {
        { "the place", [&] { panel.placeName = "Sapporo"; } },
        { "the status line", [&] { panel.statusText = "LIVE   updated 4 min ago"; } },
        { "the temperature", [&] { panel.weather.temperature = 13.0f; } },
        { "a reading", [&] { panel.weather.pressure = 990.0f; } },
        { "the data state", [&] { panel.dataState = 1; } },
        { "the language", [&] { L10n::setSetting (2); } },
        { "the panel's size", [&] { panel.setSize (500, 257); } },
    };
    for (const auto& change : changes)
    {
        const auto before = laidOut();
        EXPECT_EQ (laidOut(), before) << "kept while nothing changes";
        change.apply();
        EXPECT_NE (laidOut(), before) << change.what;
    }
}

TEST (WeatherPanelScene, LevelsJumpOnFirstDataThenEase)
{
    WeatherPanel panel;
    EXPECT_EQ (panel.getLevels()[loading], 1.0f);

    const auto storm = weatherWith (8, 0, 12, 2, 22, 100);
    showWeather (panel, storm);
    const auto targets = targetsFor (storm, 2);
    for (int i = 0; i < loading; ++i)
        EXPECT_EQ (panel.getLevels()[(size_t) i], targets[(size_t) i]) << i;
    // The veil fades rather than jumps.
    EXPECT_GT (panel.getLevels()[loading], 0.5f);
    EXPECT_FALSE (panel.dataArrived);

    // A later change eases in over seconds.
    panel.weather = weatherWith (0, 0, 0, 0, 22, 0);
    panel.advance (0.1f);
    EXPECT_GT (panel.getLevels()[cloud], 0.8f);
    for (int i = 0; i < 100; ++i)
        panel.advance (0.1f);
    EXPECT_LT (panel.getLevels()[cloud], 0.01f);
    EXPECT_LT (panel.getLevels()[loading], 0.001f);
}

TEST (WeatherPanelScene, LightningStrikesAfterTwoSecondsThenEveryThreeToNine)
{
    WeatherPanel panel;
    showWeather (panel, weatherWith (10, 0, 8, 2, 22, 100));

    std::vector<float> strikes;
    float t = 0.033f;
    float lastSince = panel.getSinceStrike();
    for (int i = 0; i < 600; ++i) // 60 s
    {
        panel.advance (0.1f);
        t += 0.1f;
        if (panel.getSinceStrike() < lastSince)
        {
            strikes.push_back (t);
            const auto& bolt = panel.getBolt();
            ASSERT_GE (bolt.size(), 2u);
            EXPECT_EQ (bolt.front().y, 0.0f);
            EXPECT_GE (bolt.back().y, 0.62f);
            EXPECT_EQ (panel.getFlash(), 1.0f);
        }
        lastSince = panel.getSinceStrike();
    }

    ASSERT_GE (strikes.size(), 5u);
    EXPECT_NEAR (strikes[0], 2.0f, 0.15f);
    for (size_t i = 1; i < strikes.size(); ++i)
    {
        EXPECT_GE (strikes[i] - strikes[i - 1], 2.95f);
        EXPECT_LE (strikes[i] - strikes[i - 1], 9.15f);
    }
}

TEST (WeatherPanelScene, SkyBodiesFadeWithCloud)
{
    Levels clearNight {};
    clearNight[night] = 1.0f;
    clearNight[cloud] = 0.3f;
    const float v = skyVisibility (clearNight);
    EXPECT_GT (v, 0.5f);
    EXPECT_LT (v, 1.0f);
    clearNight[cloud] = 0.7f;
    EXPECT_EQ (skyVisibility (clearNight), 0.0f);
}

TEST (WeatherPanelPaint, VeilCoversTheSceneUntilDataArrives)
{
    WeatherPanel panel;
    panel.setSize (568, 292);
    panel.placeName = "...";
    panel.statusText = "starting...";

    // Loading: the veil's slate grey, no blue sky.
    const auto loadingPixel = paintOf (panel).getPixelAt (300, 20);
    EXPECT_LT (std::abs ((int) loadingPixel.getBlue() - (int) loadingPixel.getRed()), 30);

    showWeather (panel, weatherWith (0, 0, 0, 0, 20, 0));
    for (int i = 0; i < 30; ++i)
        panel.advance (0.1f);
    const auto skyPixel = paintOf (panel).getPixelAt (100, 150);
    EXPECT_GT ((int) skyPixel.getBlue(), (int) skyPixel.getRed() + 40);

    // Corners outside the rounded outline stay untouched.
    EXPECT_EQ (paintOf (panel).getPixelAt (0, 0).getAlpha(), 0);
}

TEST (WeatherPanelPaint, CornersShowTheOpaqueParentBehind)
{
    StratolumeAudioProcessorEditor::Content content;
    content.setOpaque (true);
    content.setSize (600, 364);
    WeatherPanel panel;
    content.addAndMakeVisible (panel);
    panel.setBounds (16, 12, 568, 292);
    showWeather (panel, weatherWith (0, 0, 0, 0, 20, 0));

    const auto withPanel = paintOf (content);
    panel.setVisible (false);
    const auto without = paintOf (content);

    // Outside the rounded outline: the parent's background (to the last
    // level of anti-aliasing).
    const auto close = [] (juce::Colour a, juce::Colour b) {
        return std::abs ((int) a.getRed() - (int) b.getRed()) <= 2 && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= 2
               && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= 2;
    };
    for (const auto corner : { juce::Point<int> (16, 12), juce::Point<int> (583, 12), juce::Point<int> (16, 303),
                               juce::Point<int> (583, 303), juce::Point<int> (18, 13), juce::Point<int> (581, 302) })
        EXPECT_TRUE (close (withPanel.getPixelAt (corner.x, corner.y), without.getPixelAt (corner.x, corner.y))) << corner.toString();
    // Inside it: the sky.
    EXPECT_NE (withPanel.getPixelAt (26, 22), without.getPixelAt (26, 22));
    EXPECT_NE (withPanel.getPixelAt (300, 150), without.getPixelAt (300, 150));
}

TEST (WeatherPanelPaint, MetersAndLowerTextsFollowTheBottomRightCorner)
{
    WeatherPanel panel;
    panel.setSize (700, 400);
    showWeather (panel, weatherWith (0, 0, 0, 0, 20, 0));
    panel.meters.fill (1.0f);
    for (int i = 0; i < 30; ++i)
        panel.advance (0.1f);

    const auto image = paintOf (panel);
    // The last meter's bar, full height, ends 30 px above the bottom and
    // 308 - 270 = 38 px left of the right edge.
    const auto bar = image.getPixelAt (700 - 38 + 7, 400 - 50);
    EXPECT_GT ((int) bar.getRed(), 200);
    EXPECT_LT ((int) bar.getBlue(), 120);
}

TEST (WeatherPanelMouse, OnlyThePlaceAreaOpensTheSettings)
{
    WeatherPanel panel;
    panel.setSize (568, 292);
    int opened = 0;
    panel.onPlaceClick = [&] { ++opened; };

    panel.mouseDown (mouseAt (panel, 380, 20));
    EXPECT_EQ (opened, 0);
    panel.mouseDown (mouseAt (panel, 379, 49));
    EXPECT_EQ (opened, 1);
    panel.mouseDown (mouseAt (panel, 100, 50));
    EXPECT_EQ (opened, 1);
}

// Each meter explains itself: hovering it shows a tooltip, and screen
// readers hear a title, naming its full meaning in the current language,
// and its value.
TEST (WeatherPanelMeters, TooltipsAndDescriptionsInBothLanguages)
{
    EditorTestKit::LanguageGuard language;
    const Str meanings[] { Str::MeterCold, Str::MeterHeat, Str::MeterWind, Str::MeterRain, Str::MeterSnow,
                           Str::MeterFog, Str::MeterThunder, Str::MeterCloud, Str::MeterStorm, Str::MeterNight };

    for (int setting : { 1, 2 })
    {
        L10n::setSetting (setting);
        WeatherPanel panel;
        panel.setBounds (0, 0, 568, 292);
        panel.setVisible (true);
        panel.applyLanguage();
        panel.meters[3] = 0.42f;

        juce::StringArray seen;
        for (int i = 0; i < ModTargets::numMeters; ++i)
        {
            const auto centre = WeatherPanel::meterArea (i, 568.0f, 292.0f).getCentre().roundToInt();
            auto* under = panel.getComponentAt (centre);
            ASSERT_NE (under, &panel) << "meter " << i;
            auto* tip = dynamic_cast<juce::TooltipClient*> (under);
            ASSERT_NE (tip, nullptr);
            // Marked where its lines may break, between phrases.
            EXPECT_EQ (tip->getTooltip(), L10n::phrased (meanings[i])) << "meter " << i;
            EXPECT_EQ (L10n::withoutBreakMarks (tip->getTooltip()), L10n::tr (meanings[i])) << "meter " << i;
            EXPECT_EQ (under->getTitle(), L10n::tr (meanings[i]));
            EXPECT_TRUE (L10n::tr (meanings[i]).length() > 4);
            seen.addIfNotAlreadyThere (tip->getTooltip());

            // A click on a meter still does nothing, and the place area is free.
            EXPECT_FALSE (WeatherPanel::isInPlaceArea (centre.x, centre.y));
        }
        EXPECT_EQ (seen.size(), 10) << "every meter has its own meaning";
    }
}

// Once a picture stays, its still layers are composed into images and each
// frame draws only what moves over them: the frames must look as the layers
// painted one by one do, in every kind of sky, at whole and fractional scales
// (the images lie on the device's pixels), and a changed text must show.
TEST (WeatherPanelPaint, ComposedStillLayersDrawTheSamePicture)
{
    struct Case
    {
        const char* what;
        WeatherState weather;
        bool duringStrike;
    };
    WeatherState clearNight = weatherWith (0, 0, 3, 0, 9, 10, false);
    WeatherState heat = weatherWith (0, 0, 1, 0, 38, 0);
    const Case cases[] {
        { "worst", *WeatherPresets::find ("worst"), false },
        { "worst, in a strike", *WeatherPresets::find ("worst"), true },
        { "clear night (stars, moon)", clearNight, false },
        { "fog at night", *WeatherPresets::find ("fog-night"), false },
        { "heatwave (sun, heat tint)", heat, false },
        { "snow", *WeatherPresets::find ("snow"), false },
    };

    // How far two pictures are apart: the largest difference of one colour
    // channel, and how many pixels differ by more than rounding (layers
    // blended in another order round differently by a few levels of 255, and
    // an edge's anti-aliasing may move by a fraction of a pixel where a
    // shape is placed from another origin).
    struct Apart
    {
        int largest = 0, beyondRounding = 0;
    };
    constexpr int kRounding = 4;
    const auto compare = [] (const juce::Image& a, const juce::Image& b) {
        Apart apart;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const int d = juce::jmax (std::abs ((int) p.getRed() - (int) q.getRed()),
                                          std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                          std::abs ((int) p.getBlue() - (int) q.getBlue()));
                apart.largest = juce::jmax (apart.largest, d);
                apart.beyondRounding += d > kRounding ? 1 : 0;
            }
        return apart;
    };
    const auto expectAlike = [&] (const juce::Image& a, const juce::Image& b) {
        const auto apart = compare (a, b);
        EXPECT_LE (apart.largest, 24);
        EXPECT_LE (apart.beyondRounding, a.getWidth() * a.getHeight() / 10000);
    };

    for (const auto& c : cases)
        for (const float scale : { 1.0f, 2.0f / 3.0f, 1.5f, 2.0f })
        {
            SCOPED_TRACE (juce::String (c.what) + " at scale " + juce::String (scale));
            struct Scene
            {
                StratolumeAudioProcessorEditor::Content content;
                WeatherPanel panel;
            };
            const auto setUp = [&] (Scene& scene) {
                scene.content.setOpaque (true);
                scene.content.setSize (600, 364);
                scene.content.addAndMakeVisible (scene.panel);
                auto& p = scene.panel;
                p.setBounds (16, 12, 568, 292);
                p.placeName = "Fuchu";
                p.statusText = "LIVE   updated 3 min ago";
                p.meters.fill (0.6f);
                showWeather (p, c.weather);
                for (int i = 0; i < 100; ++i)
                    p.advance (0.05f);
                for (int i = 0; i < 400 && c.duringStrike && ! (p.getSinceStrike() > 0.05f && p.getSinceStrike() < 0.15f); ++i)
                    p.advance (0.05f);
            };
            float frameScale = scale;
            const auto frameOf = [&] (Scene& scene) {
                juce::Image image (juce::Image::ARGB, juce::roundToInt (600 * frameScale), juce::roundToInt (364 * frameScale), true);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (frameScale));
                scene.content.paintEntireComponent (g, false);
                return image;
            };

            Scene scene;
            setUp (scene);
            auto& panel = scene.panel;
            if (c.duringStrike)
            {
                ASSERT_GT (panel.getFlash(), 0.01f);
            }
            const auto frame = [&] { return frameOf (scene); };

            const int before = panel.getStillPictureCompositions();
            const auto painted = frame();
            EXPECT_EQ (panel.getStillPictureCompositions(), before) << "a new picture is painted layer by layer";
            const auto composed = frame();
            EXPECT_EQ (panel.getStillPictureCompositions(), before + 1) << "the second frame composes it";
            const auto reused = frame();
            EXPECT_EQ (panel.getStillPictureCompositions(), before + 1) << "later frames reuse it";

            expectAlike (painted, composed);
            expectAlike (painted, reused);

            // Stars and clouds move on only now and then: a frame between
            // reuses them with the rain where it is now, and looks as a twin
            // sky in the same moment painted layer by layer (a frame with
            // another text gives the twin the scale, and leaves its next
            // frame to be painted so).
            Scene twin;
            setUp (twin);
            twin.panel.statusText = "-";
            frameOf (twin);
            twin.panel.statusText = panel.statusText;
            for (auto* p : { &panel, &twin.panel })
                p->advance (0.001f);
            frame();
            for (auto* p : { &panel, &twin.panel })
                p->advance (0.001f);
            const auto between = frame();
            expectAlike (frameOf (twin), between);

            // A second of composed frames: the particles pass every place
            // between device pixels that their shapes are kept for, so the
            // frames below reuse shapes made for other places.
            for (int i = 0; i < 30; ++i)
            {
                panel.advance (0.033f);
                frame();
            }

            // A new status line is drawn (layer by layer, then composed again).
            panel.statusText = "LIVE   updated 4 min ago";
            const auto changed = frame();
            EXPECT_GT (compare (changed, reused).largest, 60);
            expectAlike (changed, frame());

            // The wind drops: the rain leans less, and the composed frames
            // draw the new streaks.
            auto calmer = c.weather;
            calmer.wind = 3.0f;
            calmer.gust = 4.0f;
            showWeather (panel, calmer);
            const auto leaning = frame();
            expectAlike (leaning, frame());

            // The window is scaled: the particles' shapes are made anew.
            frameScale = scale == 1.0f ? 1.25f : 1.0f;
            const auto rescaled = frame();
            expectAlike (rescaled, frame());
        }
}

// The captions under the meters are in the window's language: whole words in
// English, one character each in Japanese.
TEST (WeatherPanelMeters, CaptionsInBothLanguages)
{
    EditorTestKit::LanguageGuard language;
    const char* english[] { "COLD", "HEAT", "WIND", "RAIN", "SNOW", "FOG", "BOLT", "CLOUD", "STORM", "NIGHT" };
    for (int setting : { 1, 2 })
    {
        L10n::setSetting (setting);
        WeatherPanel panel;
        panel.setBounds (0, 0, 568, 292);
        juce::StringArray captions;
        std::set<float> rows;
        for (const auto& item : panel.textItems())
            if (juce::String (item.role) == "meter caption")
            {
                captions.add (item.text);
                rows.insert (item.area.getY());
            }
        // English words alternate between two rows; one character each
        // shares one row.
        EXPECT_EQ (rows.size(), setting == 1 ? 2u : 1u);
        ASSERT_EQ (captions.size(), 10);
        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (captions[i], WeatherPanel::meterCaption (i));
            if (setting == 1)
                EXPECT_EQ (captions[i], english[i]);
            else
            {
                EXPECT_EQ (captions[i].length(), 1) << i;
                EXPECT_GE ((int) captions[i][0], 0x3000) << "a Japanese caption: " << captions[i];
            }
        }
        captions.removeDuplicates (false);
        EXPECT_EQ (captions.size(), 10) << "every meter has its own caption";
    }
}
