#include "editor/panels/SkyCompositor.h"

#include "editor/panels/WeatherPanelLayout.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

using namespace WeatherScene;

namespace
{
    // Blends an opaque brush into an opaque frame of the same size where an
    // edge table covers it, at an opacity: the software renderer's own
    // image fill, without a clip to intersect or a tiled source to wrap.
    struct BrushFill
    {
        BrushFill (const juce::Image::BitmapData& frameData, const juce::Image::BitmapData& brushData, juce::uint8 alpha)
            : frame (frameData), brush (brushData), extraAlpha (alpha + 1)
        {
        }

        void setEdgeTableYPos (int y) noexcept
        {
            line = frame.getLinePointer (y);
            source = brush.getLinePointer (y);
        }

        juce::PixelRGB& at (juce::uint8* row, int x) const noexcept
        {
            return *reinterpret_cast<juce::PixelRGB*> (row + x * frame.pixelStride);
        }

        void blendRun (int x, int width, int alpha) const noexcept
        {
            auto* to = line + x * frame.pixelStride;
            const auto* from = source + x * frame.pixelStride;
            if (alpha >= 0xfe)
            {
                std::memcpy (to, from, (size_t) (width * frame.pixelStride));
                return;
            }
            if (frame.pixelStride == 3 && brush.pixelStride == 3)
            {
                blendBytes (to, from, width * 3, (juce::uint32) alpha);
                return;
            }
            for (int i = 0; i < width; ++i, to += frame.pixelStride, from += frame.pixelStride)
                reinterpret_cast<juce::PixelRGB*> (to)->blend (*reinterpret_cast<const juce::PixelRGB*> (from), (juce::uint32) alpha);
        }

        // PixelRGB::blend's arithmetic with an opaque source, channel by
        // channel: the same bytes, but a loop the compiler turns into vector
        // code (a cloud's or the flash's long runs are most of their cost).
        static void blendBytes (juce::uint8* to, const juce::uint8* from, int count, juce::uint32 alpha) noexcept
        {
            const auto take = (juce::uint16) alpha;
            const auto keep = (juce::uint16) (0x100 - ((alpha * 0xff) >> 8));
            for (int i = 0; i < count; ++i)
            {
                const auto sum = (juce::uint16) (((juce::uint16) (take * from[i]) >> 8) + ((juce::uint16) (keep * to[i]) >> 8));
                to[i] = (juce::uint8) (sum > 0xff ? 0xff : sum);
            }
        }

        void handleEdgeTablePixel (int x, int level) const noexcept
        {
            at (line, x).blend (at (source, x), (juce::uint32) ((level * extraAlpha) >> 8));
        }
        void handleEdgeTablePixelFull (int x) const noexcept { at (line, x).blend (at (source, x), (juce::uint32) extraAlpha); }
        void handleEdgeTableLine (int x, int width, int level) const noexcept { blendRun (x, width, (level * extraAlpha) >> 8); }
        void handleEdgeTableLineFull (int x, int width) const noexcept { blendRun (x, width, extraAlpha); }

        const juce::Image::BitmapData& frame;
        const juce::Image::BitmapData& brush;
        const int extraAlpha;
        juce::uint8* line = nullptr;
        juce::uint8* source = nullptr;
    };
}

namespace
{
    // Writes an edge table's coverage into a block of bytes.
    struct CoverageWriter
    {
        juce::Rectangle<int> area;
        juce::uint8* block;
        juce::uint8* row = nullptr;

        void setEdgeTableYPos (int y) noexcept { row = block + (y - area.getY()) * area.getWidth() - area.getX(); }
        void handleEdgeTablePixel (int x, int level) const noexcept { row[x] = (juce::uint8) level; }
        void handleEdgeTablePixelFull (int x) const noexcept { row[x] = 0xff; }
        void handleEdgeTableLine (int x, int width, int level) const noexcept { std::memset (row + x, level, (size_t) width); }
        void handleEdgeTableLineFull (int x, int width) const noexcept { std::memset (row + x, 0xff, (size_t) width); }
    };

    // An opaque brush pixel blended into an opaque frame pixel at an
    // opacity, with PixelRGB::blend's arithmetic.
    inline void blendPixel (juce::uint8* to, const juce::uint8* from, juce::uint32 alpha) noexcept
    {
        const auto keep = 0x100 - ((alpha * 0xff) >> 8);
        for (int c = 0; c < 3; ++c)
            to[c] = (juce::uint8) juce::jmin (0xffu, ((alpha * from[c]) >> 8) + ((keep * to[c]) >> 8));
    }

    // The text boxes that lie on one row of device pixels, as column ranges.
    struct RowKeepOff
    {
        int start[32], end[32];
        size_t count = 0;

        RowKeepOff (const juce::Rectangle<int>* const* boxes, size_t numBoxes, int y) noexcept
        {
            for (size_t i = 0; i < numBoxes; ++i)
                if (y >= boxes[i]->getY() && y < boxes[i]->getBottom())
                {
                    start[count] = boxes[i]->getX();
                    end[count++] = boxes[i]->getRight();
                }
        }
    };

    // Blends the brush into the frame over columns [x1, x2) of one row, at
    // each pixel's coverage times the layer's opacity (extraAlpha is its
    // alpha plus one, as in BrushFill), but not inside the row's text boxes.
    // RGB pixels on both sides; a pixel without coverage keeps its bytes.
    inline void blendCoverage (juce::uint8* to, const juce::uint8* from, const juce::uint8* cover, int x1, int x2,
                               juce::uint32 extraAlpha, const RowKeepOff& off,
                               int flatStart, int flatEnd, const juce::uint8* flatBytes) noexcept
    {
        // Run by run between the boxes: most rows cross none.
        for (int x = x1; x < x2;)
        {
            int runEnd = x2;
            bool inBox = false;
            for (size_t i = 0; i < off.count && ! inBox; ++i)
            {
                if (x >= off.start[i] && x < off.end[i])
                {
                    x = off.end[i];
                    inBox = true;
                }
                else if (off.start[i] > x)
                {
                    runEnd = juce::jmin (runEnd, off.start[i]);
                }
            }
            if (inBox)
                continue;
            for (; x < runEnd; ++x)
            {
                const auto* source = x >= flatStart && x < flatEnd ? flatBytes : from + 3 * x;
                blendPixel (to + 3 * x, source, (cover[x] * extraAlpha) >> 8);
            }
        }
    }
}

bool SkyCompositor::paint (juce::Graphics& g, const juce::Component& panel, const SkyModel& model,
                           const std::vector<SkyText>& texts)
{
    // Once the veil has gone, the layers that do not move are composed into
    // images of device pixels, and a frame is one copy plus the moving
    // shapes.
    if (model.levels[loading] > 0.001f)
        return false;

    const float w = (float) panel.getWidth(), h = (float) panel.getHeight();
    const SkyPainter painter (model, panel);
    const auto key = pictureKeyFor (g, panel, model, texts);
    if (key != still.key && key == pendingKey)
        composeStillPicture (key, painter, model, texts, w, h);
    if (key == still.key)
    {
        paintFromStillPicture (g, painter, model, w, h);
        return true;
    }
    pendingKey = key;
    return false;
}

bool SkyCompositor::PictureKey::operator== (const PictureKey& other) const
{
    return scale == other.scale && offset == other.offset && bounds == other.bounds && parentBounds == other.parentBounds
           && levels == other.levels && meterLevels == other.meterLevels && texts == other.texts && strikes == other.strikes;
}

SkyCompositor::PictureKey SkyCompositor::pictureKeyFor (juce::Graphics& g, const juce::Component& panel,
                                                        const SkyModel& model, const std::vector<SkyText>& texts) const
{
    PictureKey key;
    const auto grid = DeviceGrid::of (g, panel);
    key.scale = grid.scale;
    key.offset = grid.offset;

    key.bounds = panel.getBounds();
    key.parentBounds = panel.getParentComponent()->getLocalBounds();
    key.levels = model.levels;
    key.meterLevels = model.meterLevels;
    for (const auto& item : texts)
        key.texts.add (item.text);
    key.strikes = model.strikesAbout();
    return key;
}

void SkyCompositor::composeStillPicture (const PictureKey& key, const SkyPainter& painter, const SkyModel& model,
                                         const std::vector<SkyText>& texts, float w, float h)
{
    const auto& levels = model.levels;
    const int width = juce::jmax (1, (int) std::ceil (key.offset.x + w * key.scale));
    const int height = juce::jmax (1, (int) std::ceil (key.offset.y + h * key.scale));
    const auto toDevice = juce::AffineTransform::scale (key.scale).translated (key.offset);

    // The images are kept from one composition to the next, so that a new
    // text (once a minute) touches no fresh memory.
    const auto ready = [&] (juce::Image& image, juce::Image::PixelFormat format) -> juce::Image& {
        if (image.getWidth() != width || image.getHeight() != height || image.getFormat() != format)
            image = juce::Image (format, width, height, true, juce::SoftwareImageType());
        else if (format == juce::Image::ARGB)
            image.clear (image.getBounds());
        return image;
    };

    // One still layer, painted in panel coordinates on clear device pixels,
    // with the composed layers above it laid over it.
    const auto layer = [&] (juce::Image& image, const std::function<void (juce::Graphics&)>& paintLayer,
                            const juce::Image* above) -> const juce::Image* {
        juce::Graphics lg (ready (image, juce::Image::ARGB));
        {
            const juce::Graphics::ScopedSaveState saved (lg);
            lg.addTransform (toDevice);
            paintLayer (lg);
        }
        if (above != nullptr)
            lg.drawImageAt (*above, 0, 0);
        return &image;
    };

    // A colour seen through the layers above it, with the renderer's own
    // pixel arithmetic.
    const auto brush = [&] (juce::Image& image, juce::Colour colour, const juce::Image& above) {
        const juce::Image::BitmapData from (above, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (ready (image, juce::Image::RGB), juce::Image::BitmapData::writeOnly);
        const juce::PixelARGB solid (255, colour.getRed(), colour.getGreen(), colour.getBlue());
        for (int y = 0; y < to.height; ++y)
        {
            auto* out = to.getLinePointer (y);
            const auto* in = from.getLinePointer (y);
            for (int x = 0; x < to.width; ++x, out += to.pixelStride, in += from.pixelStride)
            {
                auto& pixel = *reinterpret_cast<juce::PixelRGB*> (out);
                pixel.set (solid);
                pixel.blend (*reinterpret_cast<const juce::PixelARGB*> (in));
            }
        }
    };

    still.key = key;
    still.keepOff = SkyPainter::keepOffPixels (texts, { key.scale, key.offset });
    ++stillCompositions;

    // From the top down: shades, meters, texts and corners; the tints; the
    // fog; the sun or moon; and the sky under all of them.
    auto& layers = still.layers;
    const auto* top = layer (
        layers[0], [&] (juce::Graphics& lg) {
            painter.paintShades (lg);
            painter.paintMeters (lg);
            painter.paintTexts (lg, texts);
            painter.paintCorners (lg);
        },
        nullptr);
    const bool tinted = levels[cold] > 0.02f || levels[heat] > 0.02f;
    const auto* underTints = tinted ? layer (
                                 layers[1], [&] (juce::Graphics& lg) { painter.paintTints (lg); }, top)
                                    : top;
    const auto* underFog = levels[fog] >= 0.02f
                               ? layer (
                                   layers[2], [&] (juce::Graphics& lg) { painter.paintFog (lg); }, underTints)
                               : underTints;
    const auto* underBodies = skyVisibility (levels) > 0.02f
                                  ? layer (
                                      layers[3], [&] (juce::Graphics& lg) { painter.paintBodies (lg); }, underFog)
                                  : underFog;

    {
        juce::Graphics pg (ready (still.picture, juce::Image::RGB));
        {
            const juce::Graphics::ScopedSaveState saved (pg);
            pg.addTransform (toDevice);
            painter.paintSky (pg);
        }
        pg.drawImageAt (*underBodies, 0, 0);
    }

    // A brush only for what this weather moves; the others are let go.
    const auto brushIf = [&] (bool needed, juce::Image& image, juce::Colour colour, const juce::Image& above) {
        if (needed)
            brush (image, colour, above);
        else
            image = {};
    };
    brushIf (model.starsVisible(), still.stars, juce::Colours::white, *underBodies);
    brushIf (model.cloudsVisible(), still.clouds, painter.cloudColour(), *underFog);
    brushIf (model.numStreaks() > 0 || model.numFlakes() > 0, still.whiteUnderTints, juce::Colours::white, *underTints);
    brushIf (model.numDrops() > 0, still.rainUnderTints, SkyPainter::kRainColour, *underTints);
    brushIf (key.strikes, still.whiteOverTints, juce::Colours::white, *top);
    brushIf (key.strikes, still.glowOverTints, SkyPainter::kBoltGlow, *top);
    still.whiteFlat = flatRunsOf (still.whiteUnderTints);
    still.rainFlat = flatRunsOf (still.rainUnderTints);
}

void SkyCompositor::Brush::fill (const juce::Path& shape, juce::Colour colour, bool offTexts)
{
    compositor.fillFromBrush (shape, colour, brush, offTexts);
}

void SkyCompositor::fillFromBrush (const juce::Path& shape, juce::Colour colour, const juce::Image& brush, bool offTexts)
{
    if (! brush.isValid() || ! frame.isValid())
        return;

    // Into the frame being composed (see paintFromStillPicture), on the
    // device's pixels, exactly as the renderer rasterises the shape.
    const auto toDevice = juce::AffineTransform::scale (still.key.scale).translated (still.key.offset);
    juce::EdgeTable coverage (frame.getBounds(), shape, toDevice);
    if (offTexts)
        for (const auto& r : still.keepOff)
            coverage.excludeRectangle (r);

    const juce::Image::BitmapData frameData (frame, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData brushData (brush, juce::Image::BitmapData::readOnly);
    BrushFill fill (frameData, brushData, colour.getAlpha());
    coverage.iterate (fill);
}

void SkyCompositor::paintFromStillPicture (juce::Graphics& g, const SkyPainter& painter, const SkyModel& model, float w,
                                           float h)
{
    const bool skyEveryFrame = model.skyEveryFrame;
    const float skyClock = model.skyClock;

    // The frame starts as the still picture; the moving layers are blended
    // into it in their order, each from its brush; then it is drawn once.
    if (frame.getBounds() != still.picture.getBounds())
        frame = juce::Image (juce::Image::RGB, still.picture.getWidth(), still.picture.getHeight(), false,
                             juce::SoftwareImageType());
    const auto copy = [] (const juce::Image& source, juce::Image& target) {
        const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (target, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < to.height; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (to.width * to.pixelStride));
    };

    // Until skyClock moves on, the frame starts from the still picture with
    // the stars and clouds as the last frame drew them.
    const bool reuseSky = ! skyEveryFrame && sky.image.getBounds() == frame.getBounds() && sky.clock == skyClock
                          && sky.composition == stillCompositions;
    copy (reuseSky ? sky.image : still.picture, frame);
    if (! reuseSky)
    {
        Brush stars (*this, still.stars), clouds (*this, still.clouds);
        painter.paintStars (g, &stars);
        painter.paintClouds (g, &clouds);
        if (skyEveryFrame)
        {
            sky = {};
        }
        else
        {
            if (sky.image.getBounds() != frame.getBounds())
                sky.image = juce::Image (juce::Image::RGB, frame.getWidth(), frame.getHeight(), false, juce::SoftwareImageType());
            copy (frame, sky.image);
            sky.clock = skyClock;
            sky.composition = stillCompositions;
        }
    }
    Brush white (*this, still.whiteUnderTints);
    painter.paintWind (g, &white);
    if (const int numDrops = model.numDrops(); numDrops > 0 && still.rainUnderTints.isValid())
        blendRain (model, painter, numDrops, w, h);
    if (const int numFlakes = model.numFlakes(); numFlakes > 0 && still.whiteUnderTints.isValid())
        blendSnow (model, painter, numFlakes);
    if (model.flash > 0.01f)
    {
        juce::Path everything;
        everything.addRectangle (frame.getBounds().toFloat().transformedBy (DeviceGrid { still.key.scale, still.key.offset }.fromDevice()));
        fillFromBrush (everything, painter.flashColour(), still.whiteOverTints, false);
    }
    Brush glow (*this, still.glowOverTints), core (*this, still.whiteOverTints);
    painter.paintLightning (g, {}, &glow, &core);

    // The frame lies on the device's pixels: copied, never resampled.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (frame, DeviceGrid { still.key.scale, still.key.offset }.fromDevice());
}

std::vector<SkyCompositor::FlatRun> SkyCompositor::flatRunsOf (const juce::Image& brush)
{
    if (! brush.isValid())
        return {};
    const juce::Image::BitmapData data (brush, juce::Image::BitmapData::readOnly);
    jassert (data.pixelStride == 3);
    std::vector<FlatRun> runs ((size_t) data.height);
    for (int y = 0; y < data.height; ++y)
    {
        const auto* row = data.getLinePointer (y);
        auto& longest = runs[(size_t) y];
        for (int x = 0; x < data.width;)
        {
            int end = x + 1;
            while (end < data.width && std::memcmp (row + 3 * end, row + 3 * x, 3) == 0)
                ++end;
            if (end - x > longest.end - longest.start)
            {
                longest.start = x;
                longest.end = end;
                std::memcpy (longest.bytes, row + 3 * x, 3);
            }
            x = end;
        }
    }
    return runs;
}

SkyCompositor::Sprite SkyCompositor::Sprite::of (const juce::Path& shape, const juce::AffineTransform& toDevice)
{
    Sprite sprite;
    sprite.area = shape.getBoundsTransformed (toDevice).getSmallestIntegerContainer().expanded (1);
    sprite.coverage.assign ((size_t) (sprite.area.getWidth() * sprite.area.getHeight()), 0);
    // Rasterised with the area's corner at the device's origin: an edge
    // table's pixels lie at positive places.
    const auto block = sprite.area.withZeroOrigin();
    const juce::EdgeTable coverage (block, shape, toDevice.translated (-sprite.area.getPosition().toFloat()));
    CoverageWriter writer { block, sprite.coverage.data() };
    coverage.iterate (writer);

    // Each row's covered columns, so that a frame visits only those.
    const int width = sprite.area.getWidth();
    for (int y = 0; y < sprite.area.getHeight(); ++y)
    {
        const auto* row = sprite.coverage.data() + y * width;
        int first = 0, last = width;
        while (first < width && row[first] == 0)
            ++first;
        while (last > first && row[last - 1] == 0)
            --last;
        sprite.spans.push_back ({ first, last });
    }
    return sprite;
}

void SkyCompositor::blendRain (const SkyModel& model, const SkyPainter& painter, int numDrops, float w, float h)
{
    const auto& drops = model.drops;
    const float slant = painter.rainSlant();
    const float scale = still.key.scale;
    const DeviceGrid grid { scale, still.key.offset };

    // The streaks' coverage, rasterised again only when their shape changes
    // (the wind's slant, the panel's height or the scale).
    if (rainSprites.scale != scale || rainSprites.slant != slant || rainSprites.height != h)
    {
        rainSprites.scale = scale;
        rainSprites.slant = slant;
        rainSprites.height = h;
        rainSprites.drops.clear();
        for (const auto& d : drops)
            rainSprites.drops.push_back (Sprite::of (SkyPainter::dropStreak (d, h, slant, scale), juce::AffineTransform::scale (scale)));
    }

    const auto frameArea = frame.getBounds();
    std::array<PlacedSprite, std::tuple_size<decltype (SkyModel::drops)>::value> placed;
    size_t numPlaced = 0;
    for (int i = 0; i < numDrops; ++i)
    {
        const auto& d = drops[(size_t) i];
        const auto& sprite = rainSprites.drops[(size_t) i];
        const auto area = sprite.area + grid.nearestPixel ({ d.x * w, d.y * h });
        const auto visible = area.getIntersection (frameArea);
        if (! visible.isEmpty())
            placed[numPlaced++] = { &sprite, area, visible };
    }
    blendSprites (placed.data(), numPlaced, SkyPainter::kRainColour.getAlpha(), still.keepOff, still.rainUnderTints,
                  still.rainFlat);
}

void SkyCompositor::blendSprites (const PlacedSprite* placed, size_t numPlaced, juce::uint8 alpha,
                                  const juce::Array<juce::Rectangle<int>>& keepOff, const juce::Image& brush,
                                  const std::vector<FlatRun>& flat) const
{
    const bool hasFlat = flat.size() == (size_t) brush.getHeight();
    const FlatRun none;
    const juce::Image::BitmapData frameData (frame, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData brushData (brush, juce::Image::BitmapData::readOnly);
    jassert (frameData.pixelStride == 3 && brushData.pixelStride == 3);
    const auto extraAlpha = (juce::uint32) alpha + 1;

    // One by one, in their order, as the renderer would draw them: each
    // sprite's coverage is read in its order.
    for (size_t i = 0; i < numPlaced; ++i)
    {
        const auto& [sprite, area, visible] = placed[i];

        // The text boxes this sprite crosses. (Plain arrays: filling them
        // with zeros for every row cost more than the blending.)
        const juce::Rectangle<int>* near[32];
        size_t numNear = 0;
        for (const auto& r : keepOff)
            if (r.intersects (visible) && numNear < 32)
                near[numNear++] = &r;

        for (int y = visible.getY(); y < visible.getBottom(); ++y)
        {
            const auto span = sprite->spans[(size_t) (y - area.getY())];
            const int x1 = juce::jmax (visible.getX(), area.getX() + span.first);
            const int x2 = juce::jmin (visible.getRight(), area.getX() + span.second);
            const auto* cover = sprite->coverage.data() + (y - area.getY()) * area.getWidth() - area.getX();
            const auto& run = hasFlat ? flat[(size_t) y] : none;
            blendCoverage (frameData.getLinePointer (y), brushData.getLinePointer (y), cover, x1, x2, extraAlpha,
                           RowKeepOff (near, numNear, y), run.start, run.end, run.bytes);
        }
    }
}

void SkyCompositor::blendSnow (const SkyModel& model, const SkyPainter& painter, int numFlakes)
{
    const auto& flakes = model.flakes;
    const float scale = still.key.scale;
    const DeviceGrid grid { scale, still.key.offset };
    constexpr int phases = kFlakePhases;
    if (snowSprites.scale != scale)
    {
        snowSprites.scale = scale;
        snowSprites.flakes.assign (flakes.size() * phases * phases, {});
    }

    const auto frameArea = frame.getBounds();
    std::array<PlacedSprite, std::tuple_size<decltype (SkyModel::flakes)>::value> placed;
    size_t numPlaced = 0;
    for (int i = 0; i < numFlakes; ++i)
    {
        const auto& f = flakes[(size_t) i];
        const auto quarters = grid.nearestQuarterPixel (painter.flakeCorner (f));
        const int px = quarters.x & (phases - 1), py = quarters.y & (phases - 1);
        auto& sprite = snowSprites.flakes[((size_t) i * phases + (size_t) py) * phases + (size_t) px];
        if (sprite.coverage.empty())
        {
            juce::Path dot;
            dot.addEllipse (0.0f, 0.0f, f.size, f.size);
            sprite = Sprite::of (dot, juce::AffineTransform::scale (scale).translated ((float) px / phases, (float) py / phases));
        }
        const auto area = sprite.area + juce::Point<int> ((quarters.x - px) / phases, (quarters.y - py) / phases);
        const auto visible = area.getIntersection (frameArea);
        if (! visible.isEmpty())
            placed[numPlaced++] = { &sprite, area, visible };
    }

    blendSprites (placed.data(), numPlaced, SkyPainter::kSnowColour.getAlpha(), still.keepOff, still.whiteUnderTints,
                  still.whiteFlat);
}
