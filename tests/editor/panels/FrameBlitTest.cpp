#include "editor/panels/FrameBlit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

// The frame's own copy writes into the software renderer's image by hand;
// a wrong row, column, byte order or clip would show as a shifted or
// discoloured sky, or as sky painted over the settings panel. Each case
// draws the same frame both ways into the same picture and compares them.

namespace
{
    juce::Image testFrame (int w, int h)
    {
        juce::Image frame (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7 + y), (juce::uint8) (y * 13 + 1), (juce::uint8) (x * y + 5)));
        return frame;
    }

    struct Target
    {
        const char* name;
        juce::Image::PixelFormat format;
        juce::AffineTransform contextTransform, fromDevice;
        std::function<void (juce::Graphics&)> clip;
        // Whether the plain copy applies (else the renderer draws it).
        bool copies;
    };

    juce::Image drawn (const Target& t, const juce::Image& frame, bool byCopy)
    {
        juce::Image image (t.format, 61, 47, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff102030));
        g.addTransform (t.contextTransform);
        if (t.clip)
            t.clip (g);
        if (byCopy)
        {
            EXPECT_EQ (FrameBlit::copy (g, frame, t.fromDevice), t.copies) << t.name;
            if (! t.copies)
                FrameBlit::draw (g, frame, t.fromDevice);
        }
        else
        {
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImageTransformed (frame, t.fromDevice);
        }
        return image;
    }
}

TEST (FrameBlit, CopiesTheSameBytesAsTheRenderersBlit)
{
    const auto frame = testFrame (40, 30);
    const auto halfScale = juce::AffineTransform::scale (0.5f);
    const auto excludeSettings = [] (juce::Graphics& g) { g.excludeClipRegion ({ 20, 10, 15, 12 }); };
    const std::vector<Target> targets {
        { "ARGB, at the origin", juce::Image::ARGB, {}, {}, {}, true },
        { "RGB, at the origin", juce::Image::RGB, {}, {}, {}, true },
        { "ARGB, offset and cut by the edge", juce::Image::ARGB, juce::AffineTransform::translation (35.0f, 30.0f), {}, {}, true },
        { "ARGB, at twice the scale", juce::Image::ARGB, juce::AffineTransform::scale (2.0f), halfScale.translated (3.0f, 2.0f), {}, true },
        { "ARGB, an opaque child cut out", juce::Image::ARGB, juce::AffineTransform::translation (4.0f, 5.0f), {}, excludeSettings, true },
        { "RGB, an opaque child cut out", juce::Image::RGB, {}, {}, excludeSettings, true },
        { "ARGB, clipped away", juce::Image::ARGB, {}, {}, [] (juce::Graphics& g) { g.reduceClipRegion ({ 100, 100, 4, 4 }); }, true },
        { "ARGB, clipped to a rounded outline", juce::Image::ARGB, {}, {}, [] (juce::Graphics& g) {
             juce::Path outline;
             outline.addRoundedRectangle (2.0f, 2.0f, 30.0f, 20.0f, 5.0f);
             g.reduceClipRegion (outline);
         },
          false },
        { "ARGB, half opaque", juce::Image::ARGB, {}, {}, [] (juce::Graphics& g) { g.setOpacity (0.5f); }, false },
        { "ARGB, resampled", juce::Image::ARGB, {}, juce::AffineTransform::scale (1.5f), {}, false },
    };
    for (const auto& t : targets)
    {
        const auto expected = drawn (t, frame, false);
        const auto actual = drawn (t, frame, true);
        const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly), b (actual, juce::Image::BitmapData::readOnly);
        int differing = 0;
        for (int y = 0; y < a.height; ++y)
            differing += std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) != 0 ? 1 : 0;
        EXPECT_EQ (differing, 0) << t.name;
    }
}

TEST (FrameBlit, CopiesRowsOfEveryLength)
{
    // The copy takes a row in groups of pixels and the rest one by one: each
    // length up past a few groups ends its row in a different way.
    const Target target { "ARGB, at the origin", juce::Image::ARGB, {}, {}, {}, true };
    for (int width = 1; width <= 23; ++width)
    {
        const auto frame = testFrame (width, 3);
        const auto expected = drawn (target, frame, false);
        const auto actual = drawn (target, frame, true);
        const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly), b (actual, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.height; ++y)
            EXPECT_EQ (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)), 0)
                << "width " << width << ", row " << y;
    }
}
