#include "editor/panels/SkyPainter.h"

#include "editor/panels/WeatherPanelLayout.h"
#include "editor/widgets/Gui.h"

#include <cmath>

using namespace WeatherScene;
namespace Layout = WeatherPanelLayout;

namespace
{
    struct CloudSlot
    {
        float x, y, size, speed;
    };
    constexpr std::array<CloudSlot, SkyPainter::kCloudSlotCount> kCloudSlots { {
        { 0.10f, 0.22f, 46.0f, 1.0f },
        { 0.55f, 0.15f, 56.0f, 0.7f },
        { 0.85f, 0.34f, 40.0f, 1.3f },
        { 0.30f, 0.38f, 50.0f, 0.9f },
        { 0.70f, 0.10f, 62.0f, 0.6f },
        { 0.00f, 0.30f, 44.0f, 1.1f },
    } };

    struct FogBand
    {
        float centre, frequency, phase;
    };
    constexpr std::array<FogBand, 4> kFogBands { {
        { 0.18f, 0.12f, 0.0f },
        { 0.35f, 0.17f, 1.9f },
        { 0.52f, 0.22f, 3.8f },
        { 0.69f, 0.27f, 5.7f },
    } };

    juce::Colour rgb (juce::uint32 value) { return juce::Colour (0xff000000u | value); }

    juce::Colour mix (juce::Colour a, juce::Colour b, float t) { return a.interpolatedWith (b, t); }

    void drawShadowedText (juce::Graphics& g, const SkyText& item)
    {
        g.setFont (item.font);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
        g.drawText (item.text, item.area.translated (1.0f, 1.0f), item.justification, true);
        g.setColour (item.colour);
        g.drawText (item.text, item.area, item.justification, true);
    }

    // The shades behind the texts are drawn for the brightest sky (a white
    // cloud in a lightning flash), so every text keeps its contrast over any
    // weather: black at these alphas leaves white no brighter than the
    // texts' colours allow (textSoft 4.5:1 needs 0.66, the accent 0.68, the
    // large temperature at 3:1 needs 0.44).
    constexpr float kHeaderShade = 0.70f;
}

const juce::Colour SkyPainter::kRainColour { 0x80d6e6ffu };
const juce::Colour SkyPainter::kSnowColour { 0xe0ffffffu };
const juce::Colour SkyPainter::kBoltGlow { 0xffcfe0ffu };

juce::Rectangle<float> SkyText::inkBounds() const
{
    const float width = juce::jmin (area.getWidth(), font.getStringWidthFloat (text));
    const float height = juce::jmin (area.getHeight(), font.getHeight());
    const juce::Rectangle<float> ink (0.0f, 0.0f, width, height);
    return justification.appliedToRectangle (ink, area);
}

DeviceGrid DeviceGrid::of (juce::Graphics& g, const juce::Component& panel)
{
    DeviceGrid grid;
    grid.scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Where the panel's origin falls between device pixels, taking the top
    // level component's origin to lie on one (as it does in a window and in
    // a snapshot), so the images are composed on the device's own grid.
    const auto* top = panel.getTopLevelComponent();
    const auto origin = top->getLocalPoint (&panel, juce::Point<float>());
    const float unit = (top->getLocalPoint (&panel, juce::Point<float> (1.0f, 0.0f)) - origin).getDistanceFromOrigin();
    const auto device = origin * (grid.scale / juce::jmax (1.0e-6f, unit));
    const auto fraction = [] (float v) { return (float) juce::roundToInt (256.0f * (v - std::floor (v))) / 256.0f; };
    grid.offset = { fraction (device.x), fraction (device.y) };
    return grid;
}

juce::Point<int> DeviceGrid::nearestPixel (juce::Point<float> p) const
{
    return { juce::roundToInt (p.x * scale + offset.x), juce::roundToInt (p.y * scale + offset.y) };
}

juce::Point<float> DeviceGrid::toPanel (juce::Point<int> pixel) const
{
    return { ((float) pixel.x - offset.x) / scale, ((float) pixel.y - offset.y) / scale };
}

juce::Point<int> DeviceGrid::nearestQuarterPixel (juce::Point<float> p) const
{
    return { juce::roundToInt (4.0f * (p.x * scale + offset.x)), juce::roundToInt (4.0f * (p.y * scale + offset.y)) };
}

juce::Point<float> DeviceGrid::quartersToPanel (juce::Point<int> quarters) const
{
    return { (0.25f * (float) quarters.x - offset.x) / scale, (0.25f * (float) quarters.y - offset.y) / scale };
}

SkyPainter::SkyPainter (const SkyModel& m, const juce::Component& p)
    : model (m), panel (p), w ((float) p.getWidth()), h ((float) p.getHeight())
{
}

void SkyPainter::fillShape (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, SkyBrushSink* sink,
                            const std::vector<SkyText>* keepOff) const
{
    if (sink != nullptr)
    {
        sink->fill (shape, colour, keepOff != nullptr);
        return;
    }
    const juce::Graphics::ScopedSaveState saved (g);
    if (keepOff != nullptr)
        clipOffTexts (g, *keepOff);
    g.setColour (colour);
    g.fillPath (shape);
}

void SkyPainter::strokeShape (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke,
                              juce::Colour colour, SkyBrushSink* sink, const std::vector<SkyText>* keepOff) const
{
    // The outline as Graphics::strokePath makes it.
    juce::Path outline;
    stroke.createStrokedPath (outline, path, {},
                              sink != nullptr ? sink->deviceScale() : g.getInternalContext().getPhysicalPixelScaleFactor());
    fillShape (g, outline, colour, sink, keepOff);
}

void SkyPainter::paintBackdrop (juce::Graphics& g, bool withParticles, const std::vector<SkyText>& texts) const
{
    if (model.levels[loading] < 0.999f)
    {
        paintSky (g);
        paintStars (g);
        paintBodies (g);
        paintClouds (g);
        paintFog (g);
        if (withParticles)
        {
            paintWind (g, texts);
            paintPrecipitation (g, texts);
        }
        paintTints (g);
        paintFlash (g);
        if (withParticles)
            paintLightning (g, texts);
    }

    paintVeil (g);
    paintShades (g);
    paintMeters (g);
}

void SkyPainter::clipOffTexts (juce::Graphics& g, const std::vector<SkyText>& texts) const
{
    // Rain, snow and the bolt stay off every text, so no streak or flake
    // changes the shape of a letter. The clip's edges lie on the device
    // pixels that the composed frames keep off (see keepOffPixels): a clip
    // rectangle in the panel's units would be rounded to device pixels by
    // the renderer's arithmetic, which at a fractional scale may land a
    // float's last bit to the other side of a pixel's edge.
    const auto grid = DeviceGrid::of (g, panel);
    juce::RectangleList<int> boxes;
    for (const auto& r : keepOffPixels (texts, grid))
        boxes.add (r);
    if (boxes.isEmpty())
        return;

    juce::Path outside;
    outside.addRectangle (-2.0f, -2.0f, w + 4.0f, h + 4.0f);
    for (const auto& r : boxes)
        outside.addRectangle (juce::Rectangle<float> (grid.toPanel (r.getTopLeft()), grid.toPanel (r.getBottomRight())));
    outside.setUsingNonZeroWinding (false);
    g.reduceClipRegion (outside);
}

void SkyPainter::paintSky (juce::Graphics& g) const
{
    const auto& levels = model.levels;
    const float n = levels[night];
    auto top = mix (rgb (0x3f86d6), rgb (0x0a1430), n);
    auto bottom = mix (rgb (0x9ccff0), rgb (0x22395f), n);

    const float overcast = clamp01 (juce::jmax (0.75f * levels[cloud], 0.9f * levels[rain], 0.6f * levels[snow]));
    top = mix (top, mix (rgb (0x77828f), rgb (0x131923), n), overcast);
    bottom = mix (bottom, mix (rgb (0xaab3bd), rgb (0x1b2330), n), overcast);

    top = mix (top, rgb (0x23262f), 0.85f * levels[thunder]);
    bottom = mix (bottom, rgb (0x3a3f4b), 0.85f * levels[thunder]);

    top = mix (top, mix (rgb (0xbac2ca), rgb (0x2a313b), n), 0.9f * levels[fog]);
    bottom = mix (bottom, mix (rgb (0xcdd3d9), rgb (0x343c47), n), 0.9f * levels[fog]);

    g.setGradientFill (juce::ColourGradient::vertical (top, 0.0f, bottom, h));
    g.fillAll();
}

void SkyPainter::paintStars (juce::Graphics& g, SkyBrushSink* sink) const
{
    const float v = skyVisibility (model.levels);
    const float n = model.levels[night];

    if (n * v > 0.02f)
    {
        for (const auto& s : model.stars)
        {
            juce::Path dot;
            dot.addEllipse (s.x * w, s.y * h, 2.0f, 2.0f);
            fillShape (g, dot, juce::Colours::white.withAlpha (n * v * (0.55f + 0.45f * std::sin (1.7f * model.skyClock + s.phase)) * 0.8f), sink);
        }
    }
}

void SkyPainter::paintBodies (juce::Graphics& g) const
{
    const float v = skyVisibility (model.levels);
    const float n = model.levels[night];

    const float cx = 0.8f * w, cy = 0.26f * h, r = 0.085f * h;

    const float sun = (1.0f - n) * v;
    if (sun > 0.02f)
    {
        const auto glow = rgb (0xffe9a0);
        juce::ColourGradient halo (glow.withAlpha (0.5f * sun), cx, cy, glow.withAlpha (0.0f), cx + 3.0f * r, cy, true);
        g.setGradientFill (halo);
        g.fillEllipse (cx - 3.0f * r, cy - 3.0f * r, 6.0f * r, 6.0f * r);
        g.setColour (rgb (0xffdc6e).withAlpha (sun));
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    }

    const float moon = v * n;
    if (moon > 0.02f)
    {
        g.setColour (rgb (0xf3efd8).withAlpha (moon));
        g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        g.setColour (rgb (0xd2cdb4).withAlpha (0.7f * moon));
        struct Crater
        {
            float a, b, d;
        };
        for (const auto c : { Crater { -0.45f, -0.35f, 0.55f }, Crater { 0.1f, 0.25f, 0.4f }, Crater { 0.2f, -0.6f, 0.3f } })
            g.fillEllipse (cx + c.a * r, cy + c.b * r, c.d * r, c.d * r);
    }
}

juce::Colour SkyPainter::cloudColour() const
{
    const auto& levels = model.levels;
    auto colour = mix (juce::Colours::white, rgb (0x8d98a5),
                       juce::jmax (levels[thunder], levels[rain], 0.5f * levels[snow]));
    colour = mix (colour, rgb (0x2c333e), 0.7f * levels[thunder]);
    return mix (colour, rgb (0x3b4656), 0.7f * levels[night]);
}

namespace
{
    // Where slot i's cloud stands now, and its amount (0 when not shown).
    struct CloudPlace
    {
        float cx, cy, radius, amount;
    };

    CloudPlace cloudPlace (const SkyModel& model, size_t i, float w, float h)
    {
        const auto& slot = kCloudSlots[i];
        const auto& levels = model.levels;
        const float amount = clamp01 (6.0f * levels[cloud] - (float) i);
        if (amount <= 0.01f)
            return { 0.0f, 0.0f, 0.0f, 0.0f };
        const float k = juce::jmax (w / 568.0f, 0.6f);
        const float fx = std::fmod ((0.022f * levels[wind] + 0.004f) * model.skyClock * slot.speed + slot.x, 1.4f) - 0.2f;
        return { fx * w, slot.y * h, slot.size * k, amount };
    }
}

void SkyPainter::addCloudAreas (std::vector<juce::Rectangle<float>>& areas) const
{
    for (size_t i = 0; i < kCloudSlots.size(); ++i)
        if (const auto place = cloudPlace (model, i, w, h); place.amount > 0.0f)
        {
            // The four ellipses of cloudShape span these extents. (Drawn,
            // a centre lies up to half a device pixel off, which the
            // compositor's margin around each area takes in.)
            const float r = place.radius;
            areas.push_back ({ place.cx - 1.1f * r, place.cy - 0.95f * r, 2.25f * r, 1.55f * r });
        }
}

void SkyPainter::addStarAreas (std::vector<juce::Rectangle<float>>& areas) const
{
    if (model.starsVisible())
        for (const auto& s : model.stars)
            areas.push_back ({ s.x * w, s.y * h, 2.0f, 2.0f });
}

void SkyPainter::addBoltArea (std::vector<juce::Rectangle<float>>& areas) const
{
    if (! model.boltShowing())
        return;
    juce::Rectangle<float> box;
    for (const auto& p : model.bolt)
        box = box.isEmpty() && box.getPosition().isOrigin() ? juce::Rectangle<float> (p.x * w, p.y * h, 0.0f, 0.0f)
                                                            : box.getUnion ({ p.x * w, p.y * h, 0.0f, 0.0f });
    // Half the glow's width, with its rounded ends and curved joints.
    areas.push_back (box.expanded (4.0f));
}

juce::Point<float> SkyPainter::streakStart (int i) const
{
    const float product = (float) i * 0.6180339f;
    const float fy = product - std::floor (product);
    const float y = (fy * 0.7f + 0.05f) * h;
    const float x0 = std::fmod ((0.9f * model.levels[wind] + 0.3f) * model.clock + 0.173f * (float) i, 1.5f) - 0.25f;
    return { x0 * w, y };
}

juce::Path SkyPainter::windStreak (float length)
{
    juce::Path line, streak;
    line.startNewSubPath (0.0f, 0.0f);
    line.lineTo (length, 0.0f);
    juce::PathStrokeType (1.4f).createStrokedPath (streak, line);
    return streak;
}

juce::Path SkyPainter::cloudShape (juce::Point<float> centre, float r)
{
    const float cx = centre.x, cy = centre.y;
    juce::Path path;
    path.addEllipse (cx - 1.1f * r, cy - 0.15f * r, 2.2f * r, 0.75f * r);
    path.addEllipse (cx - 0.95f * r, cy - 0.55f * r, 0.9f * r, 0.9f * r);
    path.addEllipse (cx - 0.45f * r, cy - 0.95f * r, 1.2f * r, 1.2f * r);
    path.addEllipse (cx + 0.2f * r, cy - 0.6f * r, 0.95f * r, 0.95f * r);
    return path;
}

SkyPainter::Clouds SkyPainter::cloudsOn (const DeviceGrid& grid) const
{
    const auto colour = cloudColour();
    Clouds clouds;
    for (size_t i = 0; i < kCloudSlots.size(); ++i)
    {
        const auto place = cloudPlace (model, i, w, h);
        if (place.amount <= 0.0f)
            continue;
        // At 1200 px the fastest cloud drifts about 1.3 device pixels a
        // tick and the slowest 0.6: steps of whole pixels at 30 a second
        // read as the same smooth drift.
        const int column = grid.nearestPixel ({ place.cx, place.cy }).x;
        const bool full = place.amount >= 0.999f;
        clouds.shown[clouds.count++] = { i,
                                         column,
                                         { grid.toPanel ({ column, 0 }).x, place.cy },
                                         place.radius,
                                         full ? colour.withAlpha (kFullCloudAlpha) : colour.withAlpha (0.92f * place.amount),
                                         full };
    }
    return clouds;
}

void SkyPainter::paintClouds (juce::Graphics& g) const
{
    juce::Path shared;
    juce::Colour sharedColour;
    for (const auto& cloud : cloudsOn (DeviceGrid::of (g, panel)))
    {
        if (cloud.full)
        {
            shared.addPath (cloudShape (cloud.centre, cloud.radius));
            sharedColour = cloud.colour;
        }
        else
        {
            fillShape (g, cloudShape (cloud.centre, cloud.radius), cloud.colour, nullptr);
        }
    }
    if (! shared.isEmpty())
        fillShape (g, shared, sharedColour, nullptr);
}

void SkyPainter::paintFog (juce::Graphics& g) const
{
    const float amount = model.levels[fog];
    if (amount < 0.02f)
        return;

    const auto colour = mix (rgb (0xdfe4e8), rgb (0x4a5360), model.levels[night]);
    for (const auto& band : kFogBands)
    {
        const float top = band.centre * h - 0.11f * h;
        juce::ColourGradient gradient (colour.withAlpha (0.0f), 0.0f, top, colour.withAlpha (0.0f), 0.0f, top + 0.22f * h, false);
        gradient.addColour (0.5, colour.withAlpha (0.42f * amount));
        g.setGradientFill (gradient);
        g.fillRect (juce::Rectangle<float> (-0.1f * w + 0.06f * w * std::sin (band.frequency * model.clock + band.phase),
                                            top, 1.2f * w, 0.22f * h));
    }
}

void SkyPainter::paintWind (juce::Graphics& g, const std::vector<SkyText>& texts) const
{
    const int count = model.numStreaks();
    if (count <= 0)
        return;

    // The streaks one by one, each on a quarter of a device pixel across
    // (see streakPlace), as the compositor blends them; like the rain and
    // snow they stay off the texts.
    const auto grid = DeviceGrid::of (g, panel);
    const auto streak = windStreak (streakLength());
    const juce::Graphics::ScopedSaveState saved (g);
    clipOffTexts (g, texts);
    g.setColour (streakColour());
    for (int i = 0; i < count; ++i)
    {
        const auto start = streakStart (i);
        g.fillPath (streak, juce::AffineTransform::translation (streakPlace (start.x, grid), start.y));
    }
}

void SkyPainter::paintPrecipitation (juce::Graphics& g, const std::vector<SkyText>& texts) const
{
    const int numDrops = model.numDrops();
    const int numFlakes = model.numFlakes();
    if (numDrops <= 0 && numFlakes <= 0)
        return;

    // The particles one by one, in one colour, kept off the texts.
    const auto fillEachOffTexts = [&] (juce::Colour colour, int count, auto&& fillOne) {
        const auto grid = DeviceGrid::of (g, panel);
        const juce::Graphics::ScopedSaveState saved (g);
        clipOffTexts (g, texts);
        g.setColour (colour);
        for (int i = 0; i < count; ++i)
            fillOne (grid, i);
    };

    if (numDrops > 0)
    {
        // Each drop's head lies on a device pixel's corner, so that its
        // streak, rasterised once, is the same at every place (a drop moves
        // ten pixels or more a frame: the eye cannot tell a fraction). The
        // drops are drawn one by one, also where the compositor blends them,
        // so both ways give the same picture.
        const float slant = rainSlant();
        fillEachOffTexts (kRainColour, numDrops, [&] (const auto& grid, int i) {
            const auto& d = model.drops[(size_t) i];
            const auto head = grid.toPanel (grid.nearestPixel ({ d.x * w, d.y * h }));
            g.fillPath (dropStreak (d, h, slant, grid.scale), juce::AffineTransform::translation (head));
        });
    }

    if (numFlakes > 0)
    {
        // Each flake's corner lies on a quarter of a device pixel, so that
        // the flake is rasterised once for each of those places (a flake
        // drifts about a pixel a frame: an eighth of one is not seen). The
        // flakes are drawn one by one, also where the compositor blends them,
        // so both ways give the same picture.
        fillEachOffTexts (kSnowColour, numFlakes, [&] (const auto& grid, int i) {
            const auto& f = model.flakes[(size_t) i];
            const auto corner = grid.quartersToPanel (grid.nearestQuarterPixel (flakeCorner (f)));
            const float size = (float) flakeEighths (f) / 8.0f;
            g.fillEllipse (corner.x, corner.y, size, size);
        });
    }
}

juce::Point<float> SkyPainter::flakeCorner (const SkyModel::Flake& f) const
{
    return { f.x * w + 9.0f * std::sin (0.9f * model.clock + f.phase), f.y * h };
}

juce::Path SkyPainter::dropStreak (const SkyModel::Drop& d, float h, float slant, float scale)
{
    const float length = d.length * h;
    juce::Path line, streak;
    line.startNewSubPath (0.0f, 0.0f);
    line.lineTo (-slant * length, -length);
    juce::PathStrokeType (1.2f).createStrokedPath (streak, line, {}, scale);
    return streak;
}

juce::Array<juce::Rectangle<int>> SkyPainter::keepOffPixels (const std::vector<SkyText>& texts, const DeviceGrid& grid)
{
    juce::Array<juce::Rectangle<int>> keepOff;
    for (const auto& item : texts)
    {
        const auto area = item.inkBounds().expanded (3.0f).getSmallestIntegerContainer().toFloat().transformedBy (grid.toDevice());
        const int x1 = (int) std::ceil (area.getX()), y1 = (int) std::ceil (area.getY());
        const int x2 = (int) std::floor (area.getRight()), y2 = (int) std::floor (area.getBottom());
        if (x2 > x1 && y2 > y1)
            keepOff.add ({ x1, y1, x2 - x1, y2 - y1 });
    }
    return keepOff;
}

void SkyPainter::paintTints (juce::Graphics& g) const
{
    const auto& levels = model.levels;
    if (levels[cold] > 0.02f)
    {
        const auto ice = rgb (0xe8f4ff);
        g.setGradientFill (juce::ColourGradient::vertical (ice.withAlpha (0.38f * levels[cold]), 0.0f,
                                                           ice.withAlpha (0.0f), 0.28f * h));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, 0.28f * h));
    }

    if (levels[heat] > 0.02f)
    {
        const auto glow = rgb (0xff7a2a);
        g.setGradientFill (juce::ColourGradient::vertical (glow.withAlpha (0.0f), 0.4f * h,
                                                           glow.withAlpha (0.38f * levels[heat]), h));
        g.fillRect (juce::Rectangle<float> (0.0f, 0.4f * h, w, 0.6f * h));
    }
}

void SkyPainter::paintFlash (juce::Graphics& g) const
{
    if (model.flash > 0.01f)
    {
        g.setColour (flashColour());
        g.fillAll();
    }
}

void SkyPainter::paintLightning (juce::Graphics& g, const std::vector<SkyText>& texts, SkyBrushSink* glowSink,
                                 SkyBrushSink* coreSink) const
{
    if (model.boltShowing())
    {
        const auto& bolt = model.bolt;
        juce::Path path;
        path.startNewSubPath (bolt[0].x * w, bolt[0].y * h);
        for (size_t i = 1; i < bolt.size(); ++i)
            path.lineTo (bolt[i].x * w, bolt[i].y * h);

        const float fade = 1.0f - model.sinceStrike / 0.3f;
        strokeShape (g, path, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                     kBoltGlow.withAlpha (0.55f * fade), glowSink, &texts);
        strokeShape (g, path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                     juce::Colours::white.withAlpha (fade), coreSink, &texts);
    }
}

void SkyPainter::paintVeil (juce::Graphics& g) const
{
    const float veil = model.levels[loading];
    if (veil > 0.001f)
    {
        g.setGradientFill (juce::ColourGradient::vertical (rgb (0x434a55).withAlpha (veil), 0.0f,
                                                           rgb (0x22262c).withAlpha (veil), h));
        g.fillAll();

        const float x0 = std::fmod (model.clock * w * 0.3f, 1.68f * w) - 0.34f * w;
        juce::ColourGradient shimmer (juce::Colours::white.withAlpha (0.0f), x0, 0.0f,
                                      juce::Colours::white.withAlpha (0.0f), x0 + 0.34f * w, 0.0f, false);
        shimmer.addColour (0.5, juce::Colours::white.withAlpha (0.1f * veil));
        g.setGradientFill (shimmer);
        g.fillRect (juce::Rectangle<float> (x0, 0.0f, 0.34f * w, h));
    }
}

void SkyPainter::paintShades (juce::Graphics& g) const
{
    // Bottom: transparent above 0.3 h, then dark enough under each row of
    // texts for its colour (see kHeaderShade): the temperature's top at
    // 0.5 h, the condition from 0.67 h, the readings and captions below.
    // Only the part below 0.3 h is filled.
    juce::ColourGradient bottom (juce::Colours::black.withAlpha (0.0f), 0.0f, 0.30f * h,
                                 juce::Colours::black.withAlpha (0.80f), 0.0f, h, false);
    bottom.addColour ((0.47 - 0.30) / 0.70, juce::Colours::black.withAlpha (0.48f));
    bottom.addColour ((0.64 - 0.30) / 0.70, juce::Colours::black.withAlpha (0.72f));
    g.setGradientFill (bottom);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.30f * h, w, 0.70f * h));

    // Top: the same shade mirrored behind the place and status lines, flat
    // over their rows and fading out below them, above the sun's centre so
    // the sun keeps its brightness.
    juce::ColourGradient top (juce::Colours::black.withAlpha (kHeaderShade), 0.0f, Layout::kHeaderShadeFlatTo,
                              juce::Colours::black.withAlpha (0.0f), 0.0f, Layout::kHeaderShadeTo, false);
    g.setGradientFill (top);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, Layout::kHeaderShadeTo));
}

void SkyPainter::paintTexts (juce::Graphics& g, const std::vector<SkyText>& items) const
{
    const float opacity = 1.0f - model.levels[loading];

    // A transparency layer costs a full offscreen image; at full opacity it
    // changes nothing, so it is used only while the veil fades.
    bool layered = false;
    for (const auto& item : items)
    {
        if (item.fadesWithVeil && ! layered && opacity < 0.999f)
        {
            g.beginTransparencyLayer (opacity);
            layered = true;
        }
        if (! item.fadesWithVeil && layered)
        {
            g.endTransparencyLayer();
            layered = false;
        }
        drawShadowedText (g, item);
    }
    if (layered)
        g.endTransparencyLayer();
}

void SkyPainter::paintMeters (juce::Graphics& g) const
{
    for (int i = 0; i < Layout::kNumMeters; ++i)
    {
        g.setColour (juce::Colour (0x24ffffffu));
        g.fillRoundedRectangle (Layout::meterTrack (i, w, h), Layout::kMeterCorner);

        const float v = model.meterLevels[(size_t) i];
        if (v > 0.01f)
        {
            g.setColour (mix (Gui::accent, rgb (0xff5a3c), v).withAlpha ((juce::uint8) 0xf2));
            g.fillRoundedRectangle (Layout::meterBar (i, w, h, v), Layout::kMeterCorner);
        }
    }
}

void SkyPainter::paintCorners (juce::Graphics& g) const
{
    juce::Path outline;
    outline.addRoundedRectangle (0.0f, 0.0f, w, h, Layout::kCornerSize);

    // A margin beyond the bounds takes in the device pixels that the edges
    // only partly cover when the window is scaled by a fraction.
    juce::Path corners;
    corners.addRectangle (-2.0f, -2.0f, w + 4.0f, h + 4.0f);
    corners.addPath (outline);
    corners.setUsingNonZeroWinding (false);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (corners);
    g.setOrigin (-panel.getPosition());
    panel.getParentComponent()->paint (g);
}
