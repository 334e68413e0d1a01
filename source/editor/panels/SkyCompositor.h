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

    // After the model has moved on: brings the kept frame up to date and
    // puts the panel's areas whose pixels changed in changed (empty when
    // nothing did). Returns false when the next paint has to draw the whole
    // panel instead (no frame kept, or the still picture no longer fits).
    bool advanceFrame (const juce::Component& panel, const SkyModel&, const std::vector<SkyText>& texts,
                       juce::RectangleList<int>& changed);

    // True when this sky changes the frame all over on every tick.
    static bool changesWholeFrame (const SkyModel& model)
    {
        return model.numDrops() + model.numFlakes() > kMostParticlesForTiles;
    }

    // How often the still layers were composed into images.
    int getCompositions() const noexcept { return stillCompositions; }

    // The images it composes have the 4-byte opaque pixels of a window's
    // buffer, so that a frame goes there by plain copies.
    static constexpr juce::Image::PixelFormat kFormat = juce::Image::ARGB;
    static constexpr int kStride = 4;

    // The opacity of the clouds that have fully come in (see SkyPainter).
    static constexpr juce::uint8 kCloudAlpha = SkyPainter::kFullCloudAlpha;

    // Past this many drops and flakes the frame is redrawn whole.
    static constexpr int kMostParticlesForTiles = 120;

    // The most areas a tick asks the window to repaint separately.
    static constexpr int kMostRepaintAreas = 48;

private:
    // What decides whether the still picture is still valid.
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
        // The picture under a whole cloud at the full clouds' opacity.
        juce::Image cloudy;
        // The still layers from the top down, each with those above it.
        std::array<juce::Image, 4> layers;
        // Each row's run of one colour in whiteUnderTints and rainUnderTints.
        std::vector<FlatRun> whiteFlat, rainFlat;
        // The device pixels the texts keep the rain, snow and bolt off.
        juce::Array<juce::Rectangle<int>> keepOff;
    };

    // A moving shape rasterised once: its coverage of the device pixels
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
    // Sprites of the same kind, all in one block of memory (a scale change
    // makes hundreds of them).
    class SpriteSheet
    {
    public:
        // A sprite of the sheet: its area and where its rows lie.
        struct View
        {
            juce::Rectangle<int> area;
            const juce::uint8* coverage;
            const std::pair<int, int>* spans;
        };
        // Forgets the sprites and keeps the memory.
        void clear() noexcept;
        // The shape's coverage as the renderer rasterises it with toDevice.
        void add (const juce::Path&, const juce::AffineTransform& toDevice);
        size_t size() const noexcept { return entries.size(); }
        // Valid until the next add.
        View operator[] (size_t i) const noexcept
        {
            const auto& e = entries[i];
            return { e.area, coverage.data() + e.coverage, spans.data() + e.spans };
        }

        // Bytes past the last sprite's coverage that may be read (as none).
        static constexpr size_t kPadding = 16;

    private:
        struct Entry
        {
            juce::Rectangle<int> area;
            size_t coverage, spans;
        };
        std::vector<Entry> entries;
        std::vector<juce::uint8> coverage;
        std::vector<std::pair<int, int>> spans;
    };
    // A sprite where a frame shows it: its area on the device, and the part
    // of that inside the frame.
    struct PlacedSprite
    {
        const juce::uint8* coverage;
        const std::pair<int, int>* spans;
        juce::Rectangle<int> area, visible;
        static PlacedSprite at (const SpriteSheet::View& s, juce::Point<int> origin, juce::Rectangle<int> frameArea)
        {
            const auto area = s.area + origin;
            return { s.coverage, s.spans, area, area.getIntersection (frameArea) };
        }
    };
    struct RainSprites
    {
        float scale = 0.0f, slant = -1.0f, height = 0.0f;
        SpriteSheet drops;
    };
    // Flakes and wind streaks are placed on quarters of a device pixel: each
    // is rasterised for each of those places (kPhases² for a flake, kPhases
    // across for a streak, which keeps its own height).
    static constexpr int kPhases = 4;
    // Each drawn size of flake at each of its places, all rasterised in the
    // frame that first shows the size at this scale (lazily, a frame would
    // pay for some places for minutes).
    struct SnowSprites
    {
        float scale = 0.0f;
        // Where each size's kPhases² sprites start in the sheet, by the
        // size in eighths of a pixel (-1: none yet).
        std::vector<int> firstOfSize;
        SpriteSheet phases;
    };
    // Every streak at each of its places, rasterised again when its length
    // or its height on the device changes.
    struct StreakSprites
    {
        float scale = 0.0f, offsetY = 0.0f, height = 0.0f, length = 0.0f;
        int numStreaks = 0;
        SpriteSheet phases;
    };

    // Each cloud slot's shape with its centre on device column 0,
    // rasterised again only when the scale, the device grid, the cloud's
    // radius or its height in the panel change; and each row's longest run
    // of wholly covered columns (first, past the last), which the blending
    // copies without looking at each pixel.
    struct CloudSprite
    {
        float scale = 0.0f, radius = 0.0f, centreY = 0.0f;
        juce::Point<float> offset;
        Sprite sprite;
        std::vector<std::pair<int, int>> whole;
    };
    // A cloud's sprite where a frame shows it (as PlacedSprite).
    struct PlacedCloud
    {
        const CloudSprite* cloud;
        juce::Rectangle<int> area, visible;
    };

    // A moving layer blended from one of the brushes into an image.
    class Brush : public SkyBrushSink
    {
    public:
        Brush (SkyCompositor& c, juce::Image& t, const juce::Image& b) : compositor (c), target (t), brush (b)
        {
        }
        void fill (const juce::Path& shape, juce::Colour colour, bool offTexts) override;
        float deviceScale() const override { return compositor.still.key.scale; }

    private:
        SkyCompositor& compositor;
        juce::Image& target;
        const juce::Image& brush;
    };

    // Which tiles of the panel hold a change, and the rectangles they form:
    // rows of neighbouring tiles, joined with the same row below. Tiles are
    // whole panel pixels, so the window repaints each of them exactly (the
    // repaint areas never overlap and split each other).
    class Tiles
    {
    public:
        static constexpr int kSize = 8;
        void reset (juce::Rectangle<int> panelBounds, const DeviceGrid&);
        // A changed area of device pixels.
        void add (juce::Rectangle<int> deviceArea);
        void addAll (const std::vector<juce::Rectangle<int>>& areas)
        {
            for (const auto& a : areas)
                add (a);
        }
        // In the panel's units, and the device pixels they cover in a frame.
        const std::vector<juce::Rectangle<int>>& rectangles();
        std::vector<juce::Rectangle<int>> onDevice (juce::Rectangle<int> frameBounds);

    private:
        DeviceGrid grid;
        juce::Rectangle<int> bounds;
        int columns = 0, rows = 0;
        std::vector<juce::uint8> marked;
        std::vector<juce::Rectangle<int>> merged;
    };

    PictureKey pictureKeyFor (juce::Graphics&, const juce::Component& panel, const SkyModel&,
                              const std::vector<SkyText>& texts) const;
    void composeStillPicture (const PictureKey&, const SkyPainter&, const SkyModel&, const std::vector<SkyText>& texts,
                              float w, float h);
    // Brings the frame up to the model's moment: all of it, or only the
    // tiles where a moving shape was or is. With direct, the whole frame is
    // composed into that image (the window's buffer) and the kept frame is
    // left behind.
    void updateFrame (const SkyPainter&, const SkyModel&, bool whole, juce::Image* direct = nullptr);
    std::vector<juce::Rectangle<int>> deviceAreas (const std::vector<juce::Rectangle<float>>& inPanel) const;
    void fillFromBrush (juce::Image& target, const juce::Path&, juce::Colour, const juce::Image& brush, bool offTexts);
    // The clouds blended into an image from their brush: those coming in
    // one by one at their own opacity, then those fully in as one shape.
    void blendClouds (juce::Image& target, const SkyPainter&);
    const CloudSprite& cloudSprite (const SkyPainter::Cloud&);
    void blendFullClouds (const juce::Image::BitmapData& target, const PlacedCloud*, size_t numPlaced);
    // Where the drops, flakes and wind streaks are in this frame.
    void placeRain (const SkyModel&, const SkyPainter&, int numDrops, float w, float h);
    void placeSnow (const SkyModel&, const SkyPainter&, int numFlakes);
    void placeStreaks (const SkyPainter&, int numStreaks);
    // Blends placed sprites into the frame from a brush at a colour's alpha,
    // one by one, off the pixels kept off.
    void blendSprites (juce::Image& into, const PlacedSprite*, size_t numPlaced, juce::uint8 alpha,
                       const juce::Array<juce::Rectangle<int>>& keepOff, const juce::Image& brush,
                       const std::vector<FlatRun>& flat) const;

    StillPicture still;
    // The frame being composed from the still picture and the brushes.
    juce::Image frame;
    RainSprites rainSprites;
    SnowSprites snowSprites;
    StreakSprites streakSprites;
    std::vector<PlacedSprite> placedDrops, placedFlakes, placedStreaks;
    std::array<CloudSprite, SkyPainter::kCloudSlotCount> cloudSprites;
    // One row's coverage of the full clouds together, kept between frames.
    std::vector<juce::uint8> cloudRow;
    // The still picture with the stars and clouds drawn over it at a
    // skyClock, and the device areas they cover there.
    struct SkyLayer
    {
        juce::Image image;
        float clock = -1.0f;
        bool valid = false;
        // The still picture's composition it was drawn over.
        int composition = -1;
        std::vector<juce::Rectangle<int>> drawn;
    };
    SkyLayer sky;
    // The graphics the moving layers are handed where they draw through
    // brushes (never drawn into).
    juce::Image unused;
    // The frame is kept from one paint to the next: the composition and
    // the model's clock it shows, and the areas its moving shapes cover.
    int frameComposition = -1;
    float frameClock = -1.0f;
    std::vector<juce::Rectangle<int>> drawnMoving, movingNow;
    Tiles skyTiles, frameTiles;
    // The panel's areas that the last update changed.
    std::vector<juce::Rectangle<int>> lastChanged;
    PictureKey pendingKey;
    int stillCompositions = 0;
};
