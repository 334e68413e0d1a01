#pragma once

#include "editor/panels/SkyModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

// One text of the weather panel as it is drawn: its box, font, colour and
// the contrast it must keep against whatever lies behind it.
struct SkyText
{
    const char* role;
    juce::String text;
    juce::Rectangle<float> area;
    juce::Font font;
    juce::Colour colour;
    juce::Justification justification;
    float minimumContrast;
    bool fadesWithVeil;

    // The part of the box its text covers, measured with its font.
    juce::Rectangle<float> inkBounds() const;
};

// Where the panel's pixels fall on the device: its scale, and how far its
// origin lies off the device's pixel grid.
struct DeviceGrid
{
    float scale = 1.0f;
    juce::Point<float> offset;

    // Of a panel painted into g, taking the top level component's origin to
    // lie on a device pixel (as it does in a window and in a snapshot).
    static DeviceGrid of (juce::Graphics& g, const juce::Component& panel);

    juce::AffineTransform toDevice() const { return juce::AffineTransform::scale (scale).translated (offset); }
    juce::AffineTransform fromDevice() const { return juce::AffineTransform::translation (-offset).scaled (1.0f / scale); }
    juce::Point<int> nearestPixel (juce::Point<float> inPanel) const;
    juce::Point<float> toPanel (juce::Point<int> pixel) const;
    // The same on quarters of a device pixel, counted in quarters.
    juce::Point<int> nearestQuarterPixel (juce::Point<float> inPanel) const;
    juce::Point<float> quartersToPanel (juce::Point<int> quarters) const;
};

// Where a moving layer is drawn instead of in its own colour: blended into a
// frame from a brush (see SkyCompositor).
class SkyBrushSink
{
public:
    virtual ~SkyBrushSink() = default;
    // A shape in panel coordinates at the colour's alpha; offTexts keeps it
    // off the texts' boxes.
    virtual void fill (const juce::Path& shape, juce::Colour colour, bool offTexts) = 0;
    // The device's pixels per panel pixel, for the outlines of strokes.
    virtual float deviceScale() const = 0;
};

// The weather panel's layers, drawn from the sky model as it is. The moving
// layers take an optional sink (the compositor's brushes); without one they
// paint their own colours.
class SkyPainter
{
public:
    SkyPainter (const SkyModel& model, const juce::Component& panel);

    static const juce::Colour kRainColour, kSnowColour, kBoltGlow;

    // Everything but the texts, layer by layer; without particles the wind
    // streaks, rain, snow and bolt are left out.
    void paintBackdrop (juce::Graphics&, bool withParticles, const std::vector<SkyText>& texts) const;

    void paintSky (juce::Graphics&) const;
    void paintStars (juce::Graphics&, SkyBrushSink* = nullptr) const;
    void paintBodies (juce::Graphics&) const;
    void paintClouds (juce::Graphics&) const;
    void paintFog (juce::Graphics&) const;
    void paintWind (juce::Graphics&, const std::vector<SkyText>& texts) const;
    void paintPrecipitation (juce::Graphics&, const std::vector<SkyText>& texts) const;
    void paintTints (juce::Graphics&) const;
    void paintFlash (juce::Graphics&) const;
    void paintLightning (juce::Graphics&, const std::vector<SkyText>& texts, SkyBrushSink* glow = nullptr,
                         SkyBrushSink* core = nullptr) const;
    void paintVeil (juce::Graphics&) const;
    void paintShades (juce::Graphics&) const;
    void paintTexts (juce::Graphics&, const std::vector<SkyText>& texts) const;
    void paintMeters (juce::Graphics&) const;
    // The parent's background over the corners outside the rounded outline.
    void paintCorners (juce::Graphics&) const;

    // The panel areas that the moving layers' shapes cover now, one for
    // each shape, appended to areas.
    void addStarAreas (std::vector<juce::Rectangle<float>>& areas) const;
    void addCloudAreas (std::vector<juce::Rectangle<float>>& areas) const;
    void addBoltArea (std::vector<juce::Rectangle<float>>& areas) const;

    float width() const noexcept { return w; }
    float height() const noexcept { return h; }

    juce::Colour cloudColour() const;

    // The clouds that have fully come in form one shape at this opacity, so
    // that where they overlap the sky is no darker than under one cloud.
    static constexpr juce::uint8 kFullCloudAlpha = 0xeb;
    static constexpr size_t kCloudSlotCount = 6;
    // A cloud as it is drawn now: its centre lies on the column of device
    // pixel deviceX (the clouds drift only sideways, so each one's shape
    // covers the same pixels wherever it is, and the compositor rasterises
    // it once).
    struct Cloud
    {
        size_t slot;
        int deviceX;
        juce::Point<float> centre;
        float radius;
        juce::Colour colour;
        // Fully come in: drawn as part of one shape at kFullCloudAlpha.
        bool full;
    };
    struct Clouds
    {
        std::array<Cloud, kCloudSlotCount> shown;
        size_t count = 0;
        const Cloud* begin() const { return shown.data(); }
        const Cloud* end() const { return shown.data() + count; }
    };
    // The clouds shown now on a device's pixels, in slot order.
    Clouds cloudsOn (const DeviceGrid&) const;
    static juce::Path cloudShape (juce::Point<float> centre, float radius);
    juce::Colour flashColour() const { return juce::Colours::white.withAlpha (0.3f * model.flash); }

    // A drop's streak with its head at the origin.
    static juce::Path dropStreak (const SkyModel::Drop&, float h, float slant, float scale);
    float rainSlant() const { return 0.3f * model.levels[WeatherScene::wind] + 0.04f; }
    // A flake's corner in the panel now (the ellipse's top left).
    juce::Point<float> flakeCorner (const SkyModel::Flake&) const;
    // A flake's diameter as drawn, in eighths of a pixel: flakes of one
    // drawn size share their rasterised shapes.
    static int flakeEighths (const SkyModel::Flake& f) { return juce::roundToInt (8.0f * f.size); }

    // The wind streaks are all one horizontal stroke of one length, each at
    // its own height, moving along: where streak i starts now, in the panel.
    juce::Point<float> streakStart (int i) const;
    float streakLength() const { return (0.12f * model.levels[WeatherScene::wind] + 0.08f) * w; }
    juce::Colour streakColour() const { return juce::Colours::white.withAlpha (0.4f * model.levels[WeatherScene::wind] + 0.1f); }
    // A streak's outline with its start at the origin.
    static juce::Path windStreak (float length);
    // Where a streak starting at x (in the panel) is drawn: on the nearest
    // quarter of a device pixel, so that it is rasterised once for each of
    // those places (it moves a few pixels a frame).
    static float streakPlace (float x, const DeviceGrid& grid)
    {
        return grid.quartersToPanel (grid.nearestQuarterPixel ({ x, 0.0f })).x;
    }

    // The device pixels that rain, snow and the bolt keep off: those wholly
    // inside a text's box (as the renderer would exclude the box).
    static juce::Array<juce::Rectangle<int>> keepOffPixels (const std::vector<SkyText>& texts, const DeviceGrid&);

private:
    void fillShape (juce::Graphics&, const juce::Path&, juce::Colour, SkyBrushSink*,
                    const std::vector<SkyText>* keepOff = nullptr) const;
    void strokeShape (juce::Graphics&, const juce::Path&, const juce::PathStrokeType&, juce::Colour, SkyBrushSink*,
                      const std::vector<SkyText>* keepOff = nullptr) const;
    // Keeps the drawing off the texts' boxes (see keepOffPixels).
    void clipOffTexts (juce::Graphics&, const std::vector<SkyText>& texts) const;

    const SkyModel& model;
    const juce::Component& panel;
    const float w, h;
};
