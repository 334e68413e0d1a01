#pragma once

#include "editor/panels/SkyPainter.h"

#include <array>
#include <vector>

// The weather panel's image cache: the layers that do not move are composed
// once into images of device pixels, and a frame is one copy of them plus the
// moving shapes blended in, each from a brush that shows its colour through
// every still layer above it.
class SkyCompositor
{
public:
    // Paints the panel from its still picture and returns true, or returns
    // false when the frame must be painted layer by layer. A picture is
    // composed when a second frame in a row shows it, so frames of easing
    // levels never pay for composing.
    bool paint (juce::Graphics&, const juce::Component& panel, const SkyModel&, const std::vector<SkyText>& texts);

    // How often the still layers were composed into images.
    int getCompositions() const noexcept { return stillCompositions; }

private:
    // What decides whether the still picture is still valid.
    struct PictureKey
    {
        float scale = 0.0f;
        juce::Point<float> offset;
        juce::Rectangle<int> bounds, parentBounds;
        WeatherScene::Levels levels {};
        std::array<float, 10> meterLevels {};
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

    // A particle's shape rasterised once: its coverage of the device pixels
    // around the point it is placed by, which sits at (0, 0), and the
    // covered columns of each row (first, past the last).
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

    // A moving layer blended from one of the brushes.
    class Brush : public SkyBrushSink
    {
    public:
        Brush (SkyCompositor& c, const juce::Image& b) : compositor (c), brush (b) {}
        void fill (const juce::Path& shape, juce::Colour colour, bool offTexts) override;

    private:
        SkyCompositor& compositor;
        const juce::Image& brush;
    };

    PictureKey pictureKeyFor (juce::Graphics&, const juce::Component& panel, const SkyModel&,
                              const std::vector<SkyText>& texts) const;
    void composeStillPicture (const PictureKey&, const SkyPainter&, const SkyModel&, const std::vector<SkyText>& texts,
                              float w, float h);
    void paintFromStillPicture (juce::Graphics&, const SkyPainter&, const SkyModel&, float w, float h);
    void fillFromBrush (const juce::Path&, juce::Colour, const juce::Image& brush, bool offTexts);
    void blendRain (const SkyModel&, const SkyPainter&, int numDrops, float w, float h);
    void blendSnow (const SkyModel&, const SkyPainter&, int numFlakes);
    // Blends placed sprites into the frame from a brush at a colour's alpha,
    // one by one, off the pixels kept off.
    void blendSprites (const PlacedSprite*, size_t numPlaced, juce::uint8 alpha,
                       const juce::Array<juce::Rectangle<int>>& keepOff, const juce::Image& brush,
                       const std::vector<FlatRun>& flat) const;

    StillPicture still;
    // The frame being composed from the still picture and the brushes.
    juce::Image frame;
    RainSprites rainSprites;
    SnowSprites snowSprites;
    // The still picture with the stars and clouds drawn over it at a
    // skyClock, and the composition it was made from.
    struct SkyLayer
    {
        juce::Image image;
        float clock = -1.0f;
        int composition = -1;
    };
    SkyLayer sky;
    PictureKey pendingKey;
    int stillCompositions = 0;
};
