#include "editor/panels/SkyCompositor.h"
#include "editor/PluginEditor.h"
#include "editor/panels/WeatherPanel.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

// The compositor keeps its frame from one tick to the next and redraws only
// the tiles where a moving shape was or is; a tile left stale, or a still
// picture kept after what it shows has changed, would show old rain or an
// old text. Each case runs a panel frame by frame beside a twin that lives
// through the same ticks unpainted and is then composed afresh: the two
// frames must be the same, pixel for pixel.

namespace
{
    WeatherState sky (float rain, float snow, float wind, float cloud, bool isDay = true, int kind = 0)
    {
        WeatherState w;
        w.temperature = 12.0f;
        w.rain = rain;
        w.snow = snow;
        w.wind = wind;
        w.gust = wind + 2.0f;
        w.cloud = cloud;
        w.isDay = isDay;
        w.kind = kind;
        return w;
    }

    // A panel on the editor's opaque background, drawn at a scale.
    struct Scene
    {
        StratolumeAudioProcessorEditor::Content content;
        WeatherPanel panel;
        float scale = 1.0f;

        Scene (const WeatherState& w, float frameScale) : scale (frameScale)
        {
            content.setOpaque (true);
            content.setSize (600, 364);
            content.addAndMakeVisible (panel);
            panel.setBounds (16, 12, 568, 292);
            panel.placeName = "Fuchu";
            panel.statusText = "LIVE   updated 3 min ago";
            panel.meters.fill (0.4f);
            panel.weather = w;
            panel.dataState = 2;
            panel.dataArrived = true;
            // Past the veil and the meters' rise.
            for (int i = 0; i < 80; ++i)
                panel.advance (0.033f);
        }

        // With a device pixel left out of the clip, the frame cannot be
        // composed in the image itself and goes through the kept frame.
        juce::Image frame (juce::Image::PixelFormat format = juce::Image::ARGB, juce::Point<int> leftOut = { -1, -1 })
        {
            juce::Image image (format, juce::roundToInt (600 * scale), juce::roundToInt (364 * scale), true);
            juce::Graphics g (image);
            if (leftOut.x >= 0)
                g.excludeClipRegion ({ leftOut.x, leftOut.y, 1, 1 });
            g.addTransform (juce::AffineTransform::scale (scale));
            content.paintEntireComponent (g, false);
            return image;
        }
    };

    // The pixels where two pictures differ (but for one left out).
    int pixelsApart (const juce::Image& a, const juce::Image& b, juce::Point<int> leftOut = { -1, -1 })
    {
        int apart = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                apart += a.getPixelAt (x, y) != b.getPixelAt (x, y) && juce::Point<int> (x, y) != leftOut ? 1 : 0;
        return apart;
    }

    const float kScales[] { 1.0f, 2.0f / 3.0f, 833.0f / 600.0f, 2.0f };
}

TEST (SkyCompositor, AKeptFrameIsTheFrameComposedAfresh)
{
    struct Case
    {
        const char* what;
        WeatherState weather;
    };
    const Case cases[] {
        { "drizzle in a breeze (tiles)", sky (0.5f, 0.0f, 5.0f, 30.0f) },
        { "a few flakes under drifting clouds", sky (0.0f, 0.1f, 3.0f, 60.0f) },
        { "clear night: stars and a cloud", sky (0.0f, 0.0f, 1.0f, 12.0f, false) },
        { "thunder in light rain (flash and bolt)", sky (0.4f, 0.0f, 4.0f, 100.0f, true, WeatherState::kindThunder) },
        { "the worst weather (whole frames)", *WeatherPresets::find ("worst") },
    };

    for (const auto& c : cases)
        for (const float scale : kScales)
        {
            SCOPED_TRACE (juce::String (c.what) + " at scale " + juce::String (scale));
            Scene shown (c.weather, scale), twin (c.weather, scale);
            shown.frame();
            shown.frame(); // composes the still picture

            // Three seconds of ticks: strikes come within them.
            for (int i = 0; i < 90; ++i)
            {
                shown.panel.advance (0.033f);
                twin.panel.advance (0.033f);
                shown.frame();
                if (i % 30 == 29)
                {
                    twin.frame();
                    ASSERT_EQ (pixelsApart (shown.frame(), twin.frame()), 0) << "after tick " << i;
                }
            }
        }
}

// Where rain or snow redraw the whole frame, it is composed straight into
// the target image when the clip takes in all of it (a window's buffer), and
// through the kept frame otherwise: both show the same pixels, into 4-byte
// and 3-byte targets alike, at every scale and through a strike.
TEST (SkyCompositor, AFrameComposedInTheTargetIsTheKeptFrame)
{
    for (const float scale : kScales)
    {
        SCOPED_TRACE ("at scale " + juce::String (scale));
        const auto worst = *WeatherPresets::find ("worst");
        Scene direct (worst, scale), kept (worst, scale), rgb (worst, scale);
        const juce::Point<int> leftOut (juce::roundToInt (300 * scale), juce::roundToInt (150 * scale));
        for (int i = 0; i < 90; ++i)
        {
            for (auto* s : { &direct, &kept, &rgb })
                s->panel.advance (0.033f);
            const auto a = direct.frame();
            const auto b = kept.frame (juce::Image::ARGB, leftOut);
            const auto c = rgb.frame (juce::Image::RGB);
            if (i % 15 == 14)
            {
                ASSERT_EQ (pixelsApart (a, b, leftOut), 0) << "after tick " << i;
                ASSERT_EQ (pixelsApart (a, c), 0) << "after tick " << i;
            }
        }
        // Every pixel of the frame composed in place is opaque.
        const auto a = direct.frame();
        for (int y = 0; y < a.getHeight(); y += 3)
            for (int x = 0; x < a.getWidth(); x += 3)
                ASSERT_EQ (a.getPixelAt (x, y).getAlpha(), 0xff);
    }
}

TEST (SkyCompositor, WhatTheStillPictureShowsChangingComposesItAnew)
{
    struct Change
    {
        const char* what;
        std::function<void (Scene&)> apply;
    };
    const Change changes[] {
        { "the status line", [] (Scene& s) { s.panel.statusText = "LIVE   updated 4 min ago"; } },
        { "the temperature", [] (Scene& s) { s.panel.weather.temperature = 13.0f; } },
        { "a meter", [] (Scene& s) { s.panel.meters[3] = 0.9f; } },
        { "the place", [] (Scene& s) { s.panel.placeName = "Sapporo"; } },
        { "the panel's size", [] (Scene& s) { s.panel.setBounds (16, 12, 500, 257); } },
        { "the scale", [] (Scene& s) { s.scale = s.scale == 1.0f ? 1.25f : 1.0f; } },
    };

    for (const auto& change : changes)
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (change.what) + " at scale " + juce::String (scale));
            const auto w = sky (0.5f, 0.0f, 5.0f, 30.0f);
            Scene shown (w, scale), twin (w, scale);
            shown.frame();
            const auto before = shown.frame();

            change.apply (shown);
            change.apply (twin);
            // The meters ease for about a second.
            for (int i = 0; i < 45; ++i)
            {
                shown.panel.advance (0.033f);
                twin.panel.advance (0.033f);
                shown.frame();
            }
            twin.frame();
            const auto after = shown.frame();
            EXPECT_EQ (pixelsApart (after, twin.frame()), 0);
            if (after.getBounds() == before.getBounds())
            {
                EXPECT_GT (pixelsApart (after, before), 0);
            }
        }
}

// The wind streaks are blended from sprites rasterised once for each
// quarter of a device pixel across, at each streak's own height, and kept
// until the wind changes their length: at every place they pass, and after
// the wind has changed, they must look as the strokes the layers draw there.
// Only the band of sky the streaks cross is compared, but for the texts they
// keep off: at a fractional scale the edges of composed texts and meters
// round differently.
TEST (SkyCompositor, WindStreaksAreTheStrokesTheLayersDraw)
{
    // A frame of the twin painted layer by layer: a frame with another text
    // before it leaves the still picture to be painted so.
    const auto paintedLayerByLayer = [] (Scene& twin) {
        const auto text = twin.panel.statusText;
        twin.panel.statusText = "-";
        twin.frame();
        twin.panel.statusText = text;
        return twin.frame();
    };

    for (const float scale : kScales)
    {
        SCOPED_TRACE ("at scale " + juce::String (scale));
        Scene shown (sky (0.0f, 0.0f, 6.0f, 0.0f), scale), twin (sky (0.0f, 0.0f, 6.0f, 0.0f), scale);
        const auto& panel = shown.panel;
        const auto origin = panel.getPosition().toFloat() * scale;
        const DeviceGrid grid { scale, origin - origin.toInt().toFloat() };
        // The streaks start between 5 % and 75 % of the panel's height.
        const auto band = juce::Rectangle<float> ((float) panel.getX(), (float) panel.getY(), (float) panel.getWidth(),
                                                  0.76f * (float) panel.getHeight())
                              .transformedBy (juce::AffineTransform::scale (scale))
                              .getSmallestIntegerContainer();

        for (const float wind : { 6.0f, 12.0f, 3.0f })
        {
            SCOPED_TRACE ("wind " + juce::String (wind));
            for (auto* s : { &shown, &twin })
            {
                s->panel.weather.wind = wind;
                s->panel.weather.gust = wind + 2.0f;
                s->panel.dataArrived = true;
                s->panel.advance (0.033f);
            }
            shown.frame();
            shown.frame();
            const int composed = panel.getStillPictureCompositions();

            juce::RectangleList<int> texts;
            for (const auto& r : SkyPainter::keepOffPixels (panel.textItems(), grid))
                texts.add (r + origin.toInt());

            // Half a second: each streak passes a few dozen pixels.
            for (int i = 0; i < 16; ++i)
            {
                for (auto* s : { &shown, &twin })
                    s->panel.advance (0.033f);
                const auto a = shown.frame(), b = paintedLayerByLayer (twin);
                int largest = 0;
                for (int y = band.getY(); y < band.getBottom(); ++y)
                    for (int x = band.getX(); x < band.getRight(); ++x)
                        if (! texts.containsPoint ({ x, y }))
                        {
                            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                            largest = std::max ({ largest, std::abs ((int) p.getRed() - (int) q.getRed()),
                                                  std::abs ((int) p.getGreen() - (int) q.getGreen()),
                                                  std::abs ((int) p.getBlue() - (int) q.getBlue()) });
                        }
                // Layers blended in another order round differently by a
                // few levels; a streak a quarter of a pixel off is 8 or more.
                ASSERT_LE (largest, 4) << "after tick " << i;
            }
            EXPECT_EQ (panel.getStillPictureCompositions(), composed) << "the frames were composed";
        }
    }
}

TEST (SkyCompositor, FullCloudsOverlapAsOneShape)
{
    // The clouds that have fully come in are one shape: where two overlap,
    // the sky is no darker than under one of them. A pixel deep inside one
    // and touched by the other at one moment shows what it shows deep inside
    // one cloud alone at another (the still picture under it is the same).
    struct CloudPanel : juce::Component
    {
        SkyModel model;
        SkyCompositor compositor;
        bool composed = false;
        void paint (juce::Graphics& g) override { composed = compositor.paint (g, *this, model, {}); }
    };

    for (const bool everyFrame : { false, true })
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (everyFrame ? "drawn into each frame" : "kept in the sky layer") + " at scale "
                          + juce::String (scale));
            StratolumeAudioProcessorEditor::Content content;
            content.setOpaque (true);
            content.setSize (600, 364);
            CloudPanel panel;
            content.addAndMakeVisible (panel);
            panel.setBounds (16, 12, 568, 292);
            auto& model = panel.model;
            model.levels = {};
            // The first two cloud slots fully in, no third.
            model.levels[WeatherScene::cloud] = 2.0f / 6.0f + 1.0e-4f;
            model.skyEveryFrame = everyFrame;

            const int width = juce::roundToInt (600 * scale), height = juce::roundToInt (364 * scale);
            const auto frameAt = [&] (float skyClock) {
                model.skyClock = skyClock;
                model.clock += 1.0f;
                juce::Image image (juce::Image::ARGB, width, height, true);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                content.paintEntireComponent (g, false);
                return image;
            };

            // Each cloud's coverage of the frame's pixels, as the renderer
            // fills its shape.
            const DeviceGrid grid { scale, {} };
            const auto cloudsAt = [&] (float skyClock) {
                model.skyClock = skyClock;
                return SkyPainter (model, panel).cloudsOn (grid);
            };
            const auto coverageAt = [&] (float skyClock) {
                std::vector<juce::Image> masks;
                for (const auto& cloud : cloudsAt (skyClock))
                {
                    juce::Image mask (juce::Image::SingleChannel, width, height, true);
                    juce::Graphics g (mask);
                    g.setColour (juce::Colours::white);
                    g.fillPath (SkyPainter::cloudShape (cloud.centre, cloud.radius),
                                juce::AffineTransform::scale (scale).translated (16.0f * scale, 12.0f * scale));
                    masks.push_back (mask);
                }
                return masks;
            };
            // Covered wholly around the pixel, or not touched around it.
            const auto around = [] (const juce::Image& mask, int x, int y, bool whole) {
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (const int a = mask.getPixelAt (x + dx, y + dy).getAlpha(); whole ? a != 255 : a != 0)
                            return false;
                return true;
            };

            // A moment where the two clouds overlap well inside the panel,
            // and one where they lie apart and one of them stands there.
            float overlapping = -1.0f, apart = -1.0f;
            for (float t = 0.0f; t < 3000.0f && overlapping < 0.0f; t += 1.0f)
                if (const auto c = cloudsAt (t); c.count == 2 && std::abs (c.shown[0].centre.x - c.shown[1].centre.x) < 8.0f
                                                 && c.shown[0].centre.x > 150.0f && c.shown[0].centre.x < 420.0f)
                    overlapping = t;
            ASSERT_GE (overlapping, 0.0f);
            const float place = cloudsAt (overlapping).shown[0].centre.x;
            for (float t = 0.0f; t < 3000.0f && apart < 0.0f; t += 0.25f)
                if (const auto c = cloudsAt (t); c.count == 2 && std::abs (c.shown[0].centre.x - c.shown[1].centre.x) > 250.0f
                                                 && (std::abs (c.shown[0].centre.x - place) < 4.0f
                                                     || std::abs (c.shown[1].centre.x - place) < 4.0f))
                    apart = t;
            ASSERT_GE (apart, 0.0f);

            frameAt (overlapping);
            const auto together = frameAt (overlapping);
            ASSERT_TRUE (panel.composed);
            const auto alone = frameAt (apart);
            ASSERT_TRUE (panel.composed);

            const auto inBoth = coverageAt (overlapping), inOne = coverageAt (apart);
            int compared = 0, darker = 0;
            for (int y = 1; y < height - 1; ++y)
                for (int x = 1; x < width - 1; ++x)
                {
                    // Deep inside one cloud, and inside or under the edge of the other.
                    const bool both = (around (inBoth[0], x, y, true) && inBoth[1].getPixelAt (x, y).getAlpha() > 0)
                                      || (around (inBoth[1], x, y, true) && inBoth[0].getPixelAt (x, y).getAlpha() > 0);
                    const bool one = (around (inOne[0], x, y, true) && around (inOne[1], x, y, false))
                                     || (around (inOne[1], x, y, true) && around (inOne[0], x, y, false));
                    if (! both || ! one)
                        continue;
                    ++compared;
                    darker += together.getPixelAt (x, y) != alone.getPixelAt (x, y) ? 1 : 0;
                }
            EXPECT_GT (compared, 500.0f * scale * scale);
            EXPECT_EQ (darker, 0) << "of " << compared;
        }
}
