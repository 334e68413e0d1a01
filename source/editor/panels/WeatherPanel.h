#pragma once

#include "editor/panels/WeatherScene.h"
#include "weather/ModEngine.h"
#include "weather/WeatherState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// The editor's large area: an animated sky for the weather, the place and
// status lines, temperature, condition, readings and ten meters. The
// editor's poll writes the public members; the panel's own timer eases the
// picture toward them.
class WeatherPanel : public juce::Component,
                     private juce::Timer
{
public:
    WeatherPanel();
    ~WeatherPanel() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // Re-reads the meters' localised tooltips and screen-reader titles.
    void applyLanguage();

    // One animation step of dt seconds (the timer passes the measured time,
    // limited to 1..100 ms). Repaints only while the panel is on screen, and
    // only when the picture changes: something in the sky moves, a level or
    // meter still eases, or a text or the weather behind it changed.
    void advance (float dt);

    // True while something in the picture changes with time alone (particles,
    // drifting clouds, twinkling stars, a flash or bolt, easing levels or
    // meters, the loading shimmer).
    bool isAnimating() const;

    // The place area: a click there opens the settings.
    static bool isInPlaceArea (int x, int y) { return x <= 379 && y <= 49; }

    // Whole words where four letters made them cryptic (CLOD, PRES, NITE);
    // each meter's tooltip and description give its full meaning.
    static constexpr std::array<const char*, ModTargets::numMeters> kMeterNames { "COLD", "HEAT", "WIND", "RAIN", "SNOW",
                                                                                  "FOG", "BOLT", "CLOUD", "STORM", "NIGHT" };

    // One text of the panel as it is drawn: its box, font, colour and the
    // contrast it must keep against whatever lies behind it.
    struct TextItem
    {
        const char* role;
        juce::String text;
        juce::Rectangle<float> area;
        juce::Font font;
        juce::Colour colour;
        juce::Justification justification;
        float minimumContrast;
        bool fadesWithVeil;
    };

    // Every text of the current state, in drawing order.
    std::vector<TextItem> textItems() const;

    // The part of an item's box its text covers, measured with its font.
    static juce::Rectangle<float> inkBounds (const TextItem& item);

    // Everything but the texts. Without particles, the rain, snow and the
    // lightning bolt are left out (tests compare the two).
    void paintBackdrop (juce::Graphics&, bool withParticles = true) const;

    // Where each meter (track and caption) sits in the panel, and the box of
    // its caption.
    static juce::Rectangle<float> meterArea (int index, float panelWidth, float panelHeight);
    static juce::Rectangle<float> captionArea (int index, float panelWidth, float panelHeight);

    std::function<void()> onPlaceClick;
    WeatherState weather;
    int dataState = 0;
    bool dataArrived = false;
    juce::String placeName;
    juce::String statusText;
    std::array<float, ModTargets::numMeters> meters {};

    // Read-only views for tests and tools.
    const WeatherScene::Levels& getLevels() const noexcept { return levels; }
    float getFlash() const noexcept { return flash; }
    float getSinceStrike() const noexcept { return sinceStrike; }
    const std::vector<juce::Point<float>>& getBolt() const noexcept { return bolt; }
    // How often the still layers were composed into images.
    int getStillPictureCompositions() const noexcept { return stillCompositions; }

private:
    struct Drop
    {
        float x, y, speed, length;
    };
    struct Flake
    {
        float x, y, fall, size, phase;
    };
    struct Star
    {
        float x, y, phase;
    };

    void timerCallback() override;
    void strike();
    // Visible in a window that is not minimised (see advance).
    bool isOnScreen();

    // The layers that do not move are composed once into device-pixel images
    // (see paint); this is what decides whether they are still valid.
    struct PictureKey
    {
        float scale = 0.0f;
        juce::Point<float> offset;
        juce::Rectangle<int> bounds, parentBounds;
        WeatherScene::Levels levels {};
        std::array<float, ModTargets::numMeters> meterLevels {};
        juce::StringArray texts;
        juce::String fontName;
        bool strikes = false;
        bool operator== (const PictureKey&) const;
        bool operator!= (const PictureKey& other) const { return ! operator== (other); }
    };

    // The longest run of one colour in a row of a brush. The layers above
    // the rain and snow are mostly vertical gradients, so nearly all of a
    // row is one colour: a particle's pixel there takes it from here rather
    // than from the brush, which a frame otherwise reads a few bytes of in
    // many rows, each out of the cache.
    struct FlatRun
    {
        int start = 0, end = 0;
        juce::uint8 bytes[3] {};
    };
    static std::vector<FlatRun> flatRunsOf (const juce::Image& brush);

    // The still picture and, for each colour that moves over it, that colour
    // seen through every still layer above it ("brushes"): a moving shape
    // filled from its brush composes exactly as if it were drawn in place
    // under those layers, because each layer blends the same way whatever
    // lies below it.
    struct StillPicture
    {
        PictureKey key;
        juce::Image picture, stars, clouds, whiteUnderTints, rainUnderTints, whiteOverTints, glowOverTints;
        // The still layers from the top down, each with those above it.
        std::array<juce::Image, 4> layers;
        // Each row's run of one colour in whiteUnderTints and rainUnderTints.
        std::vector<FlatRun> whiteFlat, rainFlat;
        // The device pixels the texts keep the rain, snow and bolt off.
        juce::Array<juce::Rectangle<int>> keepOff;
    };

    // What the texts show, compared between ticks to repaint on a change.
    struct Shown
    {
        WeatherState weather;
        int dataState = 0;
        juce::String placeName, statusText;
        std::array<float, ModTargets::numMeters> meters {};
        bool operator== (const Shown&) const;
    };

    // Where the panel's pixels fall on the device: its scale, and how far
    // its origin lies off the device's pixel grid.
    struct DeviceGrid
    {
        float scale = 1.0f;
        juce::Point<float> offset;
        juce::Point<int> nearestPixel (juce::Point<float> inPanel) const;
        juce::Point<float> toPanel (juce::Point<int> pixel) const;
        // The same on quarters of a device pixel, counted in quarters.
        juce::Point<int> nearestQuarterPixel (juce::Point<float> inPanel) const;
        juce::Point<float> quartersToPanel (juce::Point<int> quarters) const;
    };
    DeviceGrid deviceGridOf (juce::Graphics&) const;

    // A particle's shape rasterised once (see paintPrecipitation): its
    // coverage of the device pixels around the point it is placed by, which
    // sits at (0, 0), and the covered columns of each row (first, past the
    // last).
    struct Sprite
    {
        juce::Rectangle<int> area;
        std::vector<juce::uint8> coverage;
        std::vector<std::pair<int, int>> spans;
        // The shape's coverage as the renderer rasterises it with toDevice.
        static Sprite of (const juce::Path&, const juce::AffineTransform& toDevice);
    };
    // A sprite where a frame shows it: its area on the device, and the part
    // of that inside the frame.
    struct PlacedSprite
    {
        const Sprite* sprite;
        juce::Rectangle<int> area, visible;
    };
    struct RainSprites
    {
        float scale = 0.0f, slant = -1.0f, height = 0.0f;
        std::vector<Sprite> drops;
    };
    // Every flake at each of kFlakePhases² quarter-pixel offsets of its
    // corner, each rasterised the first time a frame shows it.
    static constexpr int kFlakePhases = 4;
    struct SnowSprites
    {
        float scale = 0.0f;
        std::vector<Sprite> flakes;
    };
    // A drop's streak with its head at the origin.
    static juce::Path dropStreak (const Drop&, float h, float slant, float scale);
    // A flake's corner in the panel now (the ellipse's top left).
    juce::Point<float> flakeCorner (const Flake&, float w, float h) const;
    // The device pixels that rain, snow and the bolt keep off: those wholly
    // inside a text's box (as the renderer would exclude the box).
    static juce::Array<juce::Rectangle<int>> keepOffPixels (const std::vector<TextItem>& texts, const DeviceGrid&);
    void blendRain (int numDrops, float w, float h, float slant, const juce::Image& brush) const;
    void blendSnow (int numFlakes, float w, float h, const juce::Image& brush) const;
    // Blends placed sprites into the frame from a brush at a colour's alpha,
    // one by one, off the pixels kept off.
    void blendSprites (const PlacedSprite*, size_t numPlaced, juce::uint8 alpha,
                       const juce::Array<juce::Rectangle<int>>& keepOff, const juce::Image& brush,
                       const std::vector<FlatRun>& flat) const;

    PictureKey pictureKeyFor (juce::Graphics&, const std::vector<TextItem>& texts) const;
    void composeStillPicture (const PictureKey&, const std::vector<TextItem>& texts);
    void paintFromStillPicture (juce::Graphics&, const std::vector<TextItem>& texts) const;
    juce::Colour cloudColour() const;
    bool starsVisible() const;
    // What changes the picture on every tick: everything that animates but
    // the stars and clouds, which move with the sky clock.
    bool movesEveryTick() const;

    // The layers in drawing order. Those that move take an optional brush
    // (see StillPicture); without one they paint their own colours.
    void paintSky (juce::Graphics&, float w, float h) const;
    void paintStars (juce::Graphics&, float w, float h, const juce::Image* brush = nullptr) const;
    void paintBodies (juce::Graphics&, float w, float h) const;
    void paintClouds (juce::Graphics&, float w, float h, const juce::Image* brush = nullptr) const;
    void paintFog (juce::Graphics&, float w, float h) const;
    void paintWind (juce::Graphics&, float w, float h, const juce::Image* brush = nullptr) const;
    void paintBackdrop (juce::Graphics&, bool withParticles, const std::vector<TextItem>& texts) const;
    void paintPrecipitation (juce::Graphics&, float w, float h, const std::vector<TextItem>& texts,
                             const juce::Image* snowBrush = nullptr, const juce::Image* rainBrush = nullptr) const;
    void paintTints (juce::Graphics&, float w, float h) const;
    void paintFlash (juce::Graphics&, const juce::Image* brush = nullptr) const;
    void paintLightning (juce::Graphics&, float w, float h, const std::vector<TextItem>& texts,
                         const juce::Image* glowBrush = nullptr, const juce::Image* coreBrush = nullptr) const;
    void paintVeil (juce::Graphics&, float w, float h) const;
    void paintShades (juce::Graphics&, float w, float h) const;
    void paintTexts (juce::Graphics&, const std::vector<TextItem>& texts) const;
    void paintMeters (juce::Graphics&, float w, float h) const;
    void paintCorners (juce::Graphics&, float w, float h) const;
    // A moving layer's colour: solid without a brush, else its brush at the
    // colour's alpha.
    juce::AffineTransform fromDevice() const;
    // keepOff: the texts the shape must not cross.
    void fillShape (juce::Graphics&, const juce::Path&, juce::Colour, const juce::Image* brush,
                    const std::vector<TextItem>* keepOff = nullptr) const;
    void strokeShape (juce::Graphics&, const juce::Path&, const juce::PathStrokeType&, juce::Colour,
                      const juce::Image* brush, const std::vector<TextItem>* keepOff = nullptr) const;
    // Keeps the drawing off the texts' boxes (see keepOffPixels).
    void clipOffTexts (juce::Graphics&, const std::vector<TextItem>& texts) const;

    // An invisible cell over each meter: its tooltip and its screen-reader
    // description name what the meter means.
    class MeterCell : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        MeterCell (WeatherPanel& owner, int index);
        const int index;

    private:
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
        WeatherPanel& panel;
    };

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    WeatherScene::Levels levels {};
    float clock = 0.0f;
    float flash = 0.0f;
    float nextStrike = 2.0f;
    float sinceStrike = 10.0f;
    double lastTickMs = 0.0;
    std::array<float, ModTargets::numMeters> meterLevels {};
    std::array<Drop, 220> drops {};
    std::array<Flake, 150> flakes {};
    std::array<Star, 40> stars {};
    std::vector<juce::Point<float>> bolt;
    juce::Random rng { 99 };
    std::vector<std::unique_ptr<MeterCell>> meterCells;

    StillPicture still;
    // The frame being composed from the still picture and the brushes.
    mutable juce::Image frame;
    mutable RainSprites rainSprites;
    mutable SnowSprites snowSprites;
    // The still picture with the stars and clouds drawn over it at a
    // skyClock, and the composition it was made from.
    struct SkyLayer
    {
        juce::Image image;
        float clock = -1.0f;
        int composition = -1;
    };
    mutable SkyLayer sky;
    float skyClock = 0.0f;
    bool skyEveryFrame = true;
    // The device's pixels per panel pixel in the last paint.
    mutable float lastScale = 1.0f;
    PictureKey pendingKey;
    Shown lastShown;
    bool wasAnimating = true, wasMovingEveryTick = true;
    float minimisedCheckedAt = -1.0e9f;
    bool windowMinimised = false;
    int stillCompositions = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WeatherPanel)
};
