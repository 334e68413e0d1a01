#include "editor/panels/WeatherPanel.h"

#include "editor/text/L10n.h"
#include "editor/widgets/Gui.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>

using namespace WeatherScene;

namespace
{
    struct CloudSlot
    {
        float x, y, size, speed;
    };
    constexpr std::array<CloudSlot, 6> kCloudSlots { {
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

    // An eased value this close to its target is put on it, so that the
    // picture comes to rest (the last step is far below one colour level or
    // a hundredth of a pixel).
    float settle (float value, float target) { return std::abs (value - target) < 1.0e-4f ? target : value; }

    const juce::Colour kRainColour { 0x80d6e6ffu };
    const juce::Colour kSnowColour { 0xe0ffffffu };
    const juce::Colour kBoltGlow { 0xffcfe0ffu };

    void addCloud (juce::Path& path, float cx, float cy, float r)
    {
        path.addEllipse (cx - 1.1f * r, cy - 0.15f * r, 2.2f * r, 0.75f * r);
        path.addEllipse (cx - 0.95f * r, cy - 0.55f * r, 0.9f * r, 0.9f * r);
        path.addEllipse (cx - 0.45f * r, cy - 0.95f * r, 1.2f * r, 1.2f * r);
        path.addEllipse (cx + 0.2f * r, cy - 0.6f * r, 0.95f * r, 0.95f * r);
    }

    void drawShadowedText (juce::Graphics& g, const WeatherPanel::TextItem& item)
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
    const Str kMeterMeanings[ModTargets::numMeters] { Str::MeterCold, Str::MeterHeat, Str::MeterWind, Str::MeterRain, Str::MeterSnow,
                                                      Str::MeterFog, Str::MeterThunder, Str::MeterCloud, Str::MeterStorm, Str::MeterNight };

    // Latin capitals of the editor font are 0.72 of its height: these sizes
    // keep small capitals about 6 to 7 px tall in the smallest window (2/3
    // scale), and kanji 9 px. The captions are wider than the meters' 30 px
    // pitch at this size, so they alternate between two rows.
    constexpr float kCaptionHeight = 13.0f;
    constexpr float kSmallTextHeight = 14.0f;

    class PanelValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit PanelValue (WeatherPanel& p) : panel (p) {}

        bool isReadOnly() const override { return true; }
        void setValueAsString (const juce::String&) override {}

        juce::String getCurrentValueAsString() const override
        {
            auto text = temperatureText (panel.weather, panel.dataState) + ", "
                        + conditionText (panel.weather, panel.dataState);
            if (panel.dataState != 0)
                for (const auto& line : readingsLines (panel.weather))
                    text << ". " << line;
            return text;
        }

    private:
        WeatherPanel& panel;
    };

    class PanelHandler : public juce::AccessibilityHandler
    {
    public:
        explicit PanelHandler (WeatherPanel& p)
            : juce::AccessibilityHandler (p, juce::AccessibilityRole::group,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  [&p] { if (p.onPlaceClick) p.onPlaceClick(); }),
                                          Interfaces { std::make_unique<PanelValue> (p) }),
              panel (p)
        {
        }

        juce::String getTitle() const override { return panel.placeName; }
        juce::String getDescription() const override { return panel.statusText; }

    private:
        WeatherPanel& panel;
    };
}

WeatherPanel::WeatherPanel()
{
    // The same seed every time, so the scene looks the same at every start.
    juce::Random r (2024);
    for (auto& d : drops)
    {
        d.x = r.nextFloat();
        d.y = r.nextFloat();
        d.speed = 0.9f + 0.9f * r.nextFloat();
        d.length = 0.04f + 0.05f * r.nextFloat();
    }
    for (auto& f : flakes)
    {
        f.x = r.nextFloat();
        f.y = r.nextFloat();
        f.fall = 0.05f + 0.07f * r.nextFloat();
        f.size = 1.6f + 2.6f * r.nextFloat();
        f.phase = 6.28f * r.nextFloat();
    }
    for (auto& s : stars)
    {
        s.x = r.nextFloat();
        s.y = 0.6f * r.nextFloat();
        s.phase = 6.28f * r.nextFloat();
    }

    for (int i = 0; i < ModTargets::numMeters; ++i)
    {
        meterCells.push_back (std::make_unique<MeterCell> (*this, i));
        addAndMakeVisible (*meterCells.back());
    }
    applyLanguage();

    levels.fill (0.0f);
    levels[loading] = 1.0f;
    bolt.reserve (16);
    lastTickMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (33);
}

WeatherPanel::~WeatherPanel()
{
    stopTimer();
}

WeatherPanel::MeterCell::MeterCell (WeatherPanel& owner, int meterIndex)
    : index (meterIndex), panel (owner)
{
    // The cell only carries the tooltip and the description; clicks on its
    // children do nothing, and it paints nothing.
    setInterceptsMouseClicks (true, false);
}

namespace
{
    class MeterValue : public juce::AccessibilityTextValueInterface
    {
    public:
        MeterValue (const std::array<float, ModTargets::numMeters>& m, int i) : meters (m), index (i) {}
        bool isReadOnly() const override { return true; }
        void setValueAsString (const juce::String&) override {}
        juce::String getCurrentValueAsString() const override
        {
            return juce::String (juce::roundToInt (100.0f * meters[(size_t) index])) + " %";
        }

    private:
        const std::array<float, ModTargets::numMeters>& meters;
        int index;
    };
}

std::unique_ptr<juce::AccessibilityHandler> WeatherPanel::MeterCell::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::staticText, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<MeterValue> (panel.meters, index) });
}

void WeatherPanel::applyLanguage()
{
    for (auto& cell : meterCells)
    {
        const auto meaning = L10n::tr (kMeterMeanings[cell->index]);
        cell->setTooltip (meaning);
        cell->setTitle (meaning);
    }
}

juce::Rectangle<float> WeatherPanel::meterArea (int i, float w, float h)
{
    const float xi = w - 308.0f + 30.0f * (float) i;
    return { xi - 8.0f, h - 74.0f, 30.0f, 73.0f };
}

juce::Rectangle<float> WeatherPanel::captionArea (int i, float w, float h)
{
    // Centred under its meter; odd meters on the upper row, even ones below,
    // so neighbours on one row are 60 px apart. The first caption sits on
    // the lower row, below the last line of readings.
    const float centre = w - 308.0f + 30.0f * (float) i + 7.0f;
    return { centre - 29.0f, (i % 2 == 1) ? h - 29.0f : h - 15.0f, 58.0f, 14.0f };
}

void WeatherPanel::resized()
{
    for (auto& cell : meterCells)
        cell->setBounds (meterArea (cell->index, (float) getWidth(), (float) getHeight()).getSmallestIntegerContainer());
}

void WeatherPanel::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (isInPlaceArea (e.x, e.y) ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void WeatherPanel::mouseDown (const juce::MouseEvent& e)
{
    if (isInPlaceArea (e.x, e.y) && onPlaceClick)
        onPlaceClick();
}

void WeatherPanel::timerCallback()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const float dt = (float) ((now - lastTickMs) * 0.001);
    lastTickMs = now;
    advance (dt);
}

void WeatherPanel::advance (float dt)
{
    dt = juce::jlimit (0.001f, 0.1f, dt);
    clock += dt;

    const auto targets = targetsFor (weather, dataState);
    const bool jump = dataArrived;
    dataArrived = false;

    for (int i = 0; i < numLevels; ++i)
    {
        const auto level = (Level) i;
        if (jump && level != loading)
            levels[(size_t) i] = targets[(size_t) i];
        else
            levels[(size_t) i] = settle (easeToward (levels[(size_t) i], targets[(size_t) i], easeRate (level), dt),
                                         targets[(size_t) i]);
    }

    for (size_t i = 0; i < meterLevels.size(); ++i)
        meterLevels[i] = settle (easeToward (meterLevels[i], meters[i], 8.0f, dt), meters[i]);

    const int numDrops = (int) (levels[rain] * (float) drops.size());
    for (int i = 0; i < numDrops; ++i)
    {
        auto& d = drops[(size_t) i];
        d.x += (0.3f * levels[wind] + 0.04f) * d.speed * dt * 0.5f;
        d.y += d.speed * dt * 1.1f;
        if (d.y > 1.1f)
        {
            d.y -= 1.2f;
            d.x = rng.nextFloat();
        }
        if (d.x > 1.1f)
            d.x -= 1.2f;
    }

    const int numFlakes = (int) (levels[snow] * (float) flakes.size());
    for (int i = 0; i < numFlakes; ++i)
    {
        auto& f = flakes[(size_t) i];
        f.x += (0.25f * levels[wind] + 0.01f) * dt;
        f.y += f.fall * dt;
        if (f.y > 1.05f)
        {
            f.y -= 1.1f;
            f.x = rng.nextFloat();
        }
        if (f.x > 1.05f)
            f.x -= 1.1f;
    }

    // Stars and clouds change slowly: they are drawn as at skyClock, which
    // moves on to the clock once the fastest cloud would lie a device pixel
    // from where it is drawn, and at least fifteen times a second for the
    // stars' twinkling. In a window up to 600 wide the frames between reuse
    // them (see paintFromStillPicture); where a cloud drifts a pixel a frame
    // they are drawn every frame.
    const float drift = (0.022f * levels[wind] + 0.004f) * 1.3f * (float) getWidth() * lastScale;
    const float shownSkyClock = skyClock;
    if ((clock - skyClock) * drift >= 1.0f || clock - skyClock >= 0.06f || clock < skyClock)
        skyClock = clock;
    skyEveryFrame = dt * drift >= 1.0f;

    flash = juce::jmax (0.0f, flash - 2.5f * dt);
    sinceStrike += dt;
    if (levels[thunder] > 0.5f)
    {
        nextStrike -= dt;
        if (nextStrike <= 0.0f)
            strike();
    }

    // The frame after the last movement still repaints, to show where
    // everything came to rest (and a flash or bolt gone). A sky where only
    // stars and clouds move changes only when the sky clock moves on.
    const bool animating = isAnimating(), movingEveryTick = movesEveryTick();
    const bool moved = movingEveryTick || wasMovingEveryTick || (animating && skyClock != shownSkyClock);
    const Shown shown { weather, dataState, placeName, statusText, meters };
    if ((moved || (wasAnimating && ! animating) || ! (shown == lastShown)) && isOnScreen())
        repaint();
    lastShown = shown;
    wasAnimating = animating;
    wasMovingEveryTick = movingEveryTick;

    // A still sky only needs watching for changes, as often as the editor's
    // poll brings them.
    const int interval = animating ? 33 : 100;
    if (getTimerInterval() != interval)
        startTimer (interval);
}

bool WeatherPanel::isOnScreen()
{
    // isShowing() asks the display server whether the window is minimised,
    // a round trip that cost more than a frame's tick at 30 frames a second:
    // it is asked once a second, the components' own visibility every time.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    if (getPeer() == nullptr)
        return false;
    if (clock - minimisedCheckedAt >= 1.0f || clock < minimisedCheckedAt)
    {
        minimisedCheckedAt = clock;
        windowMinimised = ! isShowing();
    }
    return ! windowMinimised;
}

bool WeatherPanel::isAnimating() const
{
    // Twinkling stars and drifting clouds (slot 0 shows first), and all that
    // moves every tick. The fog bands' drift never brings their ends into
    // view, and the sun and moon stand still.
    return movesEveryTick() || starsVisible() || 6.0f * levels[cloud] > 0.01f;
}

bool WeatherPanel::movesEveryTick() const
{
    if (dataArrived || levels != targetsFor (weather, dataState) || meterLevels != meters)
        return true;
    // The loading shimmer, wind streaks, rain, snow, a fading flash or bolt.
    return levels[loading] > 0.001f || (int) (levels[wind] * 12.0f) > 0 || (int) (levels[rain] * (float) drops.size()) > 0
           || (int) (levels[snow] * (float) flakes.size()) > 0 || flash > 0.01f || (sinceStrike < 0.3f && bolt.size() >= 2);
}

bool WeatherPanel::starsVisible() const
{
    return levels[night] * skyVisibility (levels) > 0.02f;
}

bool WeatherPanel::Shown::operator== (const Shown& other) const
{
    return WeatherFields::same (weather, other.weather) && dataState == other.dataState && placeName == other.placeName
           && statusText == other.statusText && meters == other.meters;
}

void WeatherPanel::strike()
{
    nextStrike = 3.0f + 6.0f * rng.nextFloat();
    flash = 1.0f;
    sinceStrike = 0.0f;

    bolt.clear();
    float x = 0.15f + 0.7f * rng.nextFloat();
    float y = 0.0f;
    bolt.push_back ({ x, 0.0f });
    while (y < 0.62f)
    {
        y += 0.06f + 0.06f * rng.nextFloat();
        x += (rng.nextFloat() - 0.5f) * 0.12f;
        bolt.push_back ({ x, y });
    }
}

//==============================================================================
void WeatherPanel::parentHierarchyChanged()
{
    // Over an opaque parent the panel paints every pixel of its bounds (the
    // corners from the parent, see paint), so the parent need not paint
    // beneath it.
    auto* parent = getParentComponent();
    setOpaque (parent != nullptr && parent->isOpaque());
}

void WeatherPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    lastScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Clipping every layer to the rounded outline makes the software renderer
    // trace an edge table for each fill, a third of the frame. Over an opaque
    // parent the layers are painted into the plain rectangle instead, and the
    // parent's own background is painted back over the four corners outside
    // the outline and along its edges (with the outline's anti-aliasing, so
    // the edge looks the same).
    auto* parent = getParentComponent();
    const bool repaintCorners = parent != nullptr && parent->isOpaque();

    // The texts are laid out once per frame: the particles keep off them,
    // then they are drawn.
    const auto texts = textItems();

    // Once the veil has gone, the layers that do not move are composed into
    // images of device pixels, and a frame is one copy plus the moving
    // shapes. A picture is composed when a second frame in a row shows it,
    // so frames of easing levels never pay for composing.
    if (repaintCorners && levels[loading] <= 0.001f)
    {
        const auto key = pictureKeyFor (g, texts);
        if (key != still.key && key == pendingKey)
        {
            composeStillPicture (key, texts);
        }
        if (key == still.key)
        {
            paintFromStillPicture (g, texts);
            return;
        }
        pendingKey = key;
    }

    if (! repaintCorners)
    {
        juce::Path outline;
        outline.addRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);
        g.reduceClipRegion (outline);
    }

    paintBackdrop (g, true, texts);
    paintTexts (g, texts);

    if (repaintCorners)
        paintCorners (g, w, h);
}

void WeatherPanel::paintCorners (juce::Graphics& g, float w, float h) const
{
    juce::Path outline;
    outline.addRoundedRectangle (0.0f, 0.0f, w, h, 16.0f);

    // A margin beyond the bounds takes in the device pixels that the edges
    // only partly cover when the window is scaled by a fraction.
    juce::Path corners;
    corners.addRectangle (-2.0f, -2.0f, w + 4.0f, h + 4.0f);
    corners.addPath (outline);
    corners.setUsingNonZeroWinding (false);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (corners);
    g.setOrigin (-getPosition());
    getParentComponent()->paint (g);
}

bool WeatherPanel::PictureKey::operator== (const PictureKey& other) const
{
    return scale == other.scale && offset == other.offset && bounds == other.bounds && parentBounds == other.parentBounds
           && levels == other.levels && meterLevels == other.meterLevels && texts == other.texts && strikes == other.strikes;
}

WeatherPanel::DeviceGrid WeatherPanel::deviceGridOf (juce::Graphics& g) const
{
    DeviceGrid grid;
    grid.scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Where the panel's origin falls between device pixels, taking the top
    // level component's origin to lie on one (as it does in a window and in
    // a snapshot), so the images are composed on the device's own grid.
    const auto* top = getTopLevelComponent();
    const auto origin = top->getLocalPoint (this, juce::Point<float>());
    const float unit = (top->getLocalPoint (this, juce::Point<float> (1.0f, 0.0f)) - origin).getDistanceFromOrigin();
    const auto device = origin * (grid.scale / juce::jmax (1.0e-6f, unit));
    const auto fraction = [] (float v) { return (float) juce::roundToInt (256.0f * (v - std::floor (v))) / 256.0f; };
    grid.offset = { fraction (device.x), fraction (device.y) };
    return grid;
}

juce::Point<int> WeatherPanel::DeviceGrid::nearestPixel (juce::Point<float> p) const
{
    return { juce::roundToInt (p.x * scale + offset.x), juce::roundToInt (p.y * scale + offset.y) };
}

juce::Point<float> WeatherPanel::DeviceGrid::toPanel (juce::Point<int> pixel) const
{
    return { ((float) pixel.x - offset.x) / scale, ((float) pixel.y - offset.y) / scale };
}

juce::Point<int> WeatherPanel::DeviceGrid::nearestQuarterPixel (juce::Point<float> p) const
{
    return { juce::roundToInt (4.0f * (p.x * scale + offset.x)), juce::roundToInt (4.0f * (p.y * scale + offset.y)) };
}

juce::Point<float> WeatherPanel::DeviceGrid::quartersToPanel (juce::Point<int> quarters) const
{
    return { (0.25f * (float) quarters.x - offset.x) / scale, (0.25f * (float) quarters.y - offset.y) / scale };
}

WeatherPanel::PictureKey WeatherPanel::pictureKeyFor (juce::Graphics& g, const std::vector<TextItem>& texts) const
{
    PictureKey key;
    const auto grid = deviceGridOf (g);
    key.scale = grid.scale;
    key.offset = grid.offset;

    key.bounds = getBounds();
    key.parentBounds = getParentComponent()->getLocalBounds();
    key.levels = levels;
    key.meterLevels = meterLevels;
    for (const auto& item : texts)
        key.texts.add (item.text);
    key.strikes = levels[thunder] > 0.5f || flash > 0.01f || (sinceStrike < 0.3f && bolt.size() >= 2);
    return key;
}

void WeatherPanel::composeStillPicture (const PictureKey& key, const std::vector<TextItem>& texts)
{
    const float w = (float) getWidth(), h = (float) getHeight();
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
    still.keepOff = keepOffPixels (texts, { key.scale, key.offset });
    ++stillCompositions;

    // From the top down: shades, meters, texts and corners; the tints; the
    // fog; the sun or moon; and the sky under all of them.
    auto& layers = still.layers;
    const auto* top = layer (
        layers[0], [&] (juce::Graphics& lg) {
            paintShades (lg, w, h);
            paintMeters (lg, w, h);
            paintTexts (lg, texts);
            paintCorners (lg, w, h);
        },
        nullptr);
    const bool tinted = levels[cold] > 0.02f || levels[heat] > 0.02f;
    const auto* underTints = tinted ? layer (
                                 layers[1], [&] (juce::Graphics& lg) { paintTints (lg, w, h); }, top)
                                    : top;
    const auto* underFog = levels[fog] >= 0.02f
                               ? layer (
                                   layers[2], [&] (juce::Graphics& lg) { paintFog (lg, w, h); }, underTints)
                               : underTints;
    const auto* underBodies = skyVisibility (levels) > 0.02f
                                  ? layer (
                                      layers[3], [&] (juce::Graphics& lg) { paintBodies (lg, w, h); }, underFog)
                                  : underFog;

    {
        juce::Graphics pg (ready (still.picture, juce::Image::RGB));
        {
            const juce::Graphics::ScopedSaveState saved (pg);
            pg.addTransform (toDevice);
            paintSky (pg, w, h);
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
    brushIf (starsVisible(), still.stars, juce::Colours::white, *underBodies);
    brushIf (6.0f * levels[cloud] > 0.01f, still.clouds, cloudColour(), *underFog);
    brushIf ((int) (levels[wind] * 12.0f) > 0 || (int) (levels[snow] * (float) flakes.size()) > 0, still.whiteUnderTints,
             juce::Colours::white, *underTints);
    brushIf ((int) (levels[rain] * (float) drops.size()) > 0, still.rainUnderTints, kRainColour, *underTints);
    brushIf (key.strikes, still.whiteOverTints, juce::Colours::white, *top);
    brushIf (key.strikes, still.glowOverTints, kBoltGlow, *top);
    still.whiteFlat = flatRunsOf (still.whiteUnderTints);
    still.rainFlat = flatRunsOf (still.rainUnderTints);
}

juce::AffineTransform WeatherPanel::fromDevice() const
{
    return juce::AffineTransform::translation (-still.key.offset).scaled (1.0f / still.key.scale);
}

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

void WeatherPanel::fillShape (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, const juce::Image* brush,
                              const std::vector<TextItem>* keepOff) const
{
    if (brush == nullptr || ! brush->isValid() || ! frame.isValid())
    {
        const juce::Graphics::ScopedSaveState saved (g);
        if (keepOff != nullptr)
            clipOffTexts (g, *keepOff);
        g.setColour (colour);
        g.fillPath (shape);
        return;
    }

    // Into the frame being composed (see paintFromStillPicture), on the
    // device's pixels, exactly as the renderer rasterises the shape.
    const auto toDevice = juce::AffineTransform::scale (still.key.scale).translated (still.key.offset);
    juce::EdgeTable coverage (frame.getBounds(), shape, toDevice);
    if (keepOff != nullptr)
        for (const auto& r : still.keepOff)
            coverage.excludeRectangle (r);

    const juce::Image::BitmapData frameData (frame, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData brushData (*brush, juce::Image::BitmapData::readOnly);
    BrushFill fill (frameData, brushData, colour.getAlpha());
    coverage.iterate (fill);
}

void WeatherPanel::strokeShape (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke,
                                juce::Colour colour, const juce::Image* brush, const std::vector<TextItem>* keepOff) const
{
    // The outline as Graphics::strokePath makes it.
    juce::Path outline;
    stroke.createStrokedPath (outline, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillShape (g, outline, colour, brush, keepOff);
}

void WeatherPanel::paintFromStillPicture (juce::Graphics& g, const std::vector<TextItem>& texts) const
{
    const float w = (float) getWidth(), h = (float) getHeight();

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
        paintStars (g, w, h, &still.stars);
        paintClouds (g, w, h, &still.clouds);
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
    paintWind (g, w, h, &still.whiteUnderTints);
    paintPrecipitation (g, w, h, texts, &still.whiteUnderTints, &still.rainUnderTints);
    paintFlash (g, &still.whiteOverTints);
    paintLightning (g, w, h, texts, &still.glowOverTints, &still.whiteOverTints);

    // The frame lies on the device's pixels: copied, never resampled.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (frame, fromDevice());
}

void WeatherPanel::paintBackdrop (juce::Graphics& g, bool withParticles) const
{
    paintBackdrop (g, withParticles, textItems());
}

void WeatherPanel::paintBackdrop (juce::Graphics& g, bool withParticles, const std::vector<TextItem>& texts) const
{
    const float w = (float) getWidth(), h = (float) getHeight();

    if (levels[loading] < 0.999f)
    {
        paintSky (g, w, h);
        paintStars (g, w, h);
        paintBodies (g, w, h);
        paintClouds (g, w, h);
        paintFog (g, w, h);
        paintWind (g, w, h);
        if (withParticles)
            paintPrecipitation (g, w, h, texts);
        paintTints (g, w, h);
        paintFlash (g);
        if (withParticles)
            paintLightning (g, w, h, texts);
    }

    paintVeil (g, w, h);
    paintShades (g, w, h);
    paintMeters (g, w, h);
}

void WeatherPanel::clipOffTexts (juce::Graphics& g, const std::vector<TextItem>& texts) const
{
    // Rain, snow and the bolt stay off every text, so no streak or flake
    // changes the shape of a letter. The clip's edges lie on the device
    // pixels that the composed frames keep off (see keepOffPixels): a clip
    // rectangle in the panel's units would be rounded to device pixels by
    // the renderer's arithmetic, which at a fractional scale may land a
    // float's last bit to the other side of a pixel's edge.
    const auto grid = deviceGridOf (g);
    juce::RectangleList<int> boxes;
    for (const auto& r : keepOffPixels (texts, grid))
        boxes.add (r);
    if (boxes.isEmpty())
        return;

    juce::Path outside;
    outside.addRectangle (-2.0f, -2.0f, (float) getWidth() + 4.0f, (float) getHeight() + 4.0f);
    for (const auto& r : boxes)
        outside.addRectangle (juce::Rectangle<float> (grid.toPanel (r.getTopLeft()), grid.toPanel (r.getBottomRight())));
    outside.setUsingNonZeroWinding (false);
    g.reduceClipRegion (outside);
}

void WeatherPanel::paintSky (juce::Graphics& g, float, float h) const
{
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

void WeatherPanel::paintStars (juce::Graphics& g, float w, float h, const juce::Image* brush) const
{
    const float v = skyVisibility (levels);
    const float n = levels[night];

    if (n * v > 0.02f)
    {
        for (const auto& s : stars)
        {
            juce::Path dot;
            dot.addEllipse (s.x * w, s.y * h, 2.0f, 2.0f);
            fillShape (g, dot, juce::Colours::white.withAlpha (n * v * (0.55f + 0.45f * std::sin (1.7f * skyClock + s.phase)) * 0.8f), brush);
        }
    }
}

void WeatherPanel::paintBodies (juce::Graphics& g, float w, float h) const
{
    const float v = skyVisibility (levels);
    const float n = levels[night];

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

juce::Colour WeatherPanel::cloudColour() const
{
    auto colour = mix (juce::Colours::white, rgb (0x8d98a5),
                       juce::jmax (levels[thunder], levels[rain], 0.5f * levels[snow]));
    colour = mix (colour, rgb (0x2c333e), 0.7f * levels[thunder]);
    return mix (colour, rgb (0x3b4656), 0.7f * levels[night]);
}

void WeatherPanel::paintClouds (juce::Graphics& g, float w, float h, const juce::Image* brush) const
{
    const auto colour = cloudColour();

    const float k = juce::jmax (w / 568.0f, 0.6f);
    juce::Path shared;

    for (size_t i = 0; i < kCloudSlots.size(); ++i)
    {
        const auto& slot = kCloudSlots[i];
        const float amount = clamp01 (6.0f * levels[cloud] - (float) i);
        if (amount <= 0.01f)
            continue;

        const float fx = std::fmod ((0.022f * levels[wind] + 0.004f) * skyClock * slot.speed + slot.x, 1.4f) - 0.2f;
        const float radius = slot.size * k;

        if (amount >= 0.999f)
        {
            addCloud (shared, fx * w, slot.y * h, radius);
        }
        else
        {
            juce::Path own;
            addCloud (own, fx * w, slot.y * h, radius);
            fillShape (g, own, colour.withAlpha (0.92f * amount), brush);
        }
    }

    if (! shared.isEmpty())
    {
        fillShape (g, shared, colour.withAlpha ((juce::uint8) 0xeb), brush);
    }
}

void WeatherPanel::paintFog (juce::Graphics& g, float w, float h) const
{
    const float amount = levels[fog];
    if (amount < 0.02f)
        return;

    const auto colour = mix (rgb (0xdfe4e8), rgb (0x4a5360), levels[night]);
    for (const auto& band : kFogBands)
    {
        const float top = band.centre * h - 0.11f * h;
        juce::ColourGradient gradient (colour.withAlpha (0.0f), 0.0f, top, colour.withAlpha (0.0f), 0.0f, top + 0.22f * h, false);
        gradient.addColour (0.5, colour.withAlpha (0.42f * amount));
        g.setGradientFill (gradient);
        g.fillRect (juce::Rectangle<float> (-0.1f * w + 0.06f * w * std::sin (band.frequency * clock + band.phase),
                                            top, 1.2f * w, 0.22f * h));
    }
}

void WeatherPanel::paintWind (juce::Graphics& g, float w, float h, const juce::Image* brush) const
{
    const int count = (int) (levels[wind] * 12.0f);
    if (count <= 0)
        return;

    // All streaks share one colour, so one stroke draws them all.
    juce::Path streaks;
    const float length = 0.12f * levels[wind] + 0.08f;
    for (int i = 0; i < count; ++i)
    {
        const float product = (float) i * 0.6180339f;
        const float fy = product - std::floor (product);
        const float y = (fy * 0.7f + 0.05f) * h;
        const float x0 = std::fmod ((0.9f * levels[wind] + 0.3f) * clock + 0.173f * (float) i, 1.5f) - 0.25f;
        streaks.startNewSubPath (x0 * w, y);
        streaks.lineTo ((x0 + length) * w, y);
    }
    strokeShape (g, streaks, juce::PathStrokeType (1.4f), juce::Colours::white.withAlpha (0.4f * levels[wind] + 0.1f), brush);
}

void WeatherPanel::paintPrecipitation (juce::Graphics& g, float w, float h, const std::vector<TextItem>& texts,
                                       const juce::Image* snowBrush, const juce::Image* rainBrush) const
{
    const int numDrops = (int) (levels[rain] * (float) drops.size());
    const int numFlakes = (int) (levels[snow] * (float) flakes.size());
    if (numDrops <= 0 && numFlakes <= 0)
        return;

    // Without a brush: the particles one by one, in one colour, kept off
    // the texts.
    const auto fillEachOffTexts = [&] (juce::Colour colour, int count, auto&& fillOne) {
        const auto grid = deviceGridOf (g);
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
        // drops are drawn one by one, also where no brush is used, so both
        // ways give the same picture.
        const float slant = 0.3f * levels[wind] + 0.04f;
        if (rainBrush != nullptr && rainBrush->isValid() && frame.isValid())
        {
            blendRain (numDrops, w, h, slant, *rainBrush);
        }
        else
        {
            fillEachOffTexts (kRainColour, numDrops, [&] (const auto& grid, int i) {
                const auto& d = drops[(size_t) i];
                const auto head = grid.toPanel (grid.nearestPixel ({ d.x * w, d.y * h }));
                g.fillPath (dropStreak (d, h, slant, grid.scale), juce::AffineTransform::translation (head));
            });
        }
    }

    if (numFlakes > 0)
    {
        // Each flake's corner lies on a quarter of a device pixel, so that
        // the flake is rasterised once for each of those places (a flake
        // drifts about a pixel a frame: an eighth of one is not seen). The
        // flakes are drawn one by one, also where no brush is used, so both
        // ways give the same picture.
        if (snowBrush != nullptr && snowBrush->isValid() && frame.isValid())
        {
            blendSnow (numFlakes, w, h, *snowBrush);
        }
        else
        {
            fillEachOffTexts (kSnowColour, numFlakes, [&] (const auto& grid, int i) {
                const auto& f = flakes[(size_t) i];
                const auto corner = grid.quartersToPanel (grid.nearestQuarterPixel (flakeCorner (f, w, h)));
                g.fillEllipse (corner.x, corner.y, f.size, f.size);
            });
        }
    }
}

juce::Point<float> WeatherPanel::flakeCorner (const Flake& f, float w, float h) const
{
    return { f.x * w + 9.0f * std::sin (0.9f * clock + f.phase), f.y * h };
}

juce::Path WeatherPanel::dropStreak (const Drop& d, float h, float slant, float scale)
{
    const float length = d.length * h;
    juce::Path line, streak;
    line.startNewSubPath (0.0f, 0.0f);
    line.lineTo (-slant * length, -length);
    juce::PathStrokeType (1.2f).createStrokedPath (streak, line, {}, scale);
    return streak;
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

std::vector<WeatherPanel::FlatRun> WeatherPanel::flatRunsOf (const juce::Image& brush)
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

WeatherPanel::Sprite WeatherPanel::Sprite::of (const juce::Path& shape, const juce::AffineTransform& toDevice)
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

juce::Array<juce::Rectangle<int>> WeatherPanel::keepOffPixels (const std::vector<TextItem>& texts, const DeviceGrid& grid)
{
    juce::Array<juce::Rectangle<int>> keepOff;
    for (const auto& item : texts)
    {
        const auto area = inkBounds (item).expanded (3.0f).getSmallestIntegerContainer().toFloat().transformedBy (
            juce::AffineTransform::scale (grid.scale).translated (grid.offset));
        const int x1 = (int) std::ceil (area.getX()), y1 = (int) std::ceil (area.getY());
        const int x2 = (int) std::floor (area.getRight()), y2 = (int) std::floor (area.getBottom());
        if (x2 > x1 && y2 > y1)
            keepOff.add ({ x1, y1, x2 - x1, y2 - y1 });
    }
    return keepOff;
}

void WeatherPanel::blendRain (int numDrops, float w, float h, float slant, const juce::Image& brush) const
{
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
            rainSprites.drops.push_back (Sprite::of (dropStreak (d, h, slant, scale), juce::AffineTransform::scale (scale)));
    }

    const auto frameArea = frame.getBounds();
    std::array<PlacedSprite, std::tuple_size<decltype (drops)>::value> placed;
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
    jassert (&brush == &still.rainUnderTints);
    blendSprites (placed.data(), numPlaced, kRainColour.getAlpha(), still.keepOff, brush, still.rainFlat);
}

void WeatherPanel::blendSprites (const PlacedSprite* placed, size_t numPlaced, juce::uint8 alpha,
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

void WeatherPanel::blendSnow (int numFlakes, float w, float h, const juce::Image& brush) const
{
    const float scale = still.key.scale;
    const DeviceGrid grid { scale, still.key.offset };
    constexpr int phases = kFlakePhases;
    if (snowSprites.scale != scale)
    {
        snowSprites.scale = scale;
        snowSprites.flakes.assign (flakes.size() * phases * phases, {});
    }

    const auto frameArea = frame.getBounds();
    std::array<PlacedSprite, std::tuple_size<decltype (flakes)>::value> placed;
    size_t numPlaced = 0;
    for (int i = 0; i < numFlakes; ++i)
    {
        const auto& f = flakes[(size_t) i];
        const auto quarters = grid.nearestQuarterPixel (flakeCorner (f, w, h));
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

    jassert (&brush == &still.whiteUnderTints);
    blendSprites (placed.data(), numPlaced, kSnowColour.getAlpha(), still.keepOff, brush, still.whiteFlat);
}

void WeatherPanel::paintTints (juce::Graphics& g, float w, float h) const
{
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

void WeatherPanel::paintFlash (juce::Graphics& g, const juce::Image* brush) const
{
    if (flash > 0.01f)
    {
        const auto colour = juce::Colours::white.withAlpha (0.3f * flash);
        if (brush == nullptr || ! brush->isValid() || ! frame.isValid())
        {
            g.setColour (colour);
            g.fillAll();
            return;
        }
        juce::Path everything;
        everything.addRectangle (frame.getBounds().toFloat().transformedBy (fromDevice()));
        fillShape (g, everything, colour, brush);
    }
}

void WeatherPanel::paintLightning (juce::Graphics& g, float w, float h, const std::vector<TextItem>& texts,
                                   const juce::Image* glowBrush, const juce::Image* coreBrush) const
{
    if (sinceStrike < 0.3f && bolt.size() >= 2)
    {
        juce::Path path;
        path.startNewSubPath (bolt[0].x * w, bolt[0].y * h);
        for (size_t i = 1; i < bolt.size(); ++i)
            path.lineTo (bolt[i].x * w, bolt[i].y * h);

        const float fade = 1.0f - sinceStrike / 0.3f;
        strokeShape (g, path, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                     kBoltGlow.withAlpha (0.55f * fade), glowBrush, &texts);
        strokeShape (g, path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                     juce::Colours::white.withAlpha (fade), coreBrush, &texts);
    }
}

void WeatherPanel::paintVeil (juce::Graphics& g, float w, float h) const
{
    const float veil = levels[loading];
    if (veil > 0.001f)
    {
        g.setGradientFill (juce::ColourGradient::vertical (rgb (0x434a55).withAlpha (veil), 0.0f,
                                                           rgb (0x22262c).withAlpha (veil), h));
        g.fillAll();

        const float x0 = std::fmod (clock * w * 0.3f, 1.68f * w) - 0.34f * w;
        juce::ColourGradient shimmer (juce::Colours::white.withAlpha (0.0f), x0, 0.0f,
                                      juce::Colours::white.withAlpha (0.0f), x0 + 0.34f * w, 0.0f, false);
        shimmer.addColour (0.5, juce::Colours::white.withAlpha (0.1f * veil));
        g.setGradientFill (shimmer);
        g.fillRect (juce::Rectangle<float> (x0, 0.0f, 0.34f * w, h));
    }
}

void WeatherPanel::paintShades (juce::Graphics& g, float w, float h) const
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
    juce::ColourGradient top (juce::Colours::black.withAlpha (kHeaderShade), 0.0f, 50.0f,
                              juce::Colours::black.withAlpha (0.0f), 0.0f, 72.0f, false);
    g.setGradientFill (top);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, 72.0f));
}

std::vector<WeatherPanel::TextItem> WeatherPanel::textItems() const
{
    const float w = (float) getWidth(), H = (float) getHeight();
    const auto left = juce::Justification::centredLeft;

    // The lower texts end before the first meter, with a gap.
    const float lowerWidth = juce::jmax (0.0f, w - 308.0f - 6.0f - 16.0f);

    std::vector<TextItem> items;
    items.reserve (18);
    items.push_back ({ "place", placeName, { 16.0f, 10.0f, 340.0f, 22.0f }, Gui::font (16.0f, true), Gui::textMain, left, 4.5f, false });
    items.push_back ({ "status", statusText, { 16.0f, 31.0f, w - 48.0f, 17.0f }, Gui::font (kSmallTextHeight), Gui::textSoft, left, 4.5f, false });
    items.push_back ({ "temperature", temperatureText (weather, dataState), { 14.0f, H - 157.0f, 280.0f, 62.0f }, Gui::font (54.0f, true), Gui::textMain, left, 3.0f, false });
    items.push_back ({ "condition", conditionText (weather, dataState), { 16.0f, H - 97.0f, lowerWidth, 22.0f }, Gui::font (19.0f, true), Gui::accent, left, 4.5f, false });

    if (1.0f - levels[loading] > 0.02f)
    {
        const auto lines = readingsLines (weather);
        for (size_t i = 0; i < lines.size(); ++i)
            items.push_back ({ "readings", lines[i], { 16.0f, H - 74.0f + 15.0f * (float) i, lowerWidth, 15.0f }, Gui::font (kSmallTextHeight), Gui::textSoft, left, 4.5f, true });
    }

    for (int i = 0; i < ModTargets::numMeters; ++i)
    {
        items.push_back ({ "meter caption", kMeterNames[(size_t) i], captionArea (i, w, H),
                           Gui::font (kCaptionHeight, true), Gui::textSoft, juce::Justification::centred, 4.5f, false });
    }
    return items;
}

juce::Rectangle<float> WeatherPanel::inkBounds (const TextItem& item)
{
    const float width = juce::jmin (item.area.getWidth(), item.font.getStringWidthFloat (item.text));
    const float height = juce::jmin (item.area.getHeight(), item.font.getHeight());
    const juce::Rectangle<float> ink (0.0f, 0.0f, width, height);
    return item.justification.appliedToRectangle (ink, item.area);
}

void WeatherPanel::paintTexts (juce::Graphics& g, const std::vector<TextItem>& items) const
{
    const float opacity = 1.0f - levels[loading];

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

void WeatherPanel::paintMeters (juce::Graphics& g, float w, float h) const
{
    for (int i = 0; i < ModTargets::numMeters; ++i)
    {
        const float xi = w - 308.0f + 30.0f * (float) i;

        g.setColour (juce::Colour (0x24ffffffu));
        g.fillRoundedRectangle (xi, h - 74.0f, 14.0f, 44.0f, 3.0f);

        const float v = meterLevels[(size_t) i];
        if (v > 0.01f)
        {
            g.setColour (mix (Gui::accent, rgb (0xff5a3c), v).withAlpha ((juce::uint8) 0xf2));
            g.fillRoundedRectangle (xi, h - 30.0f - 44.0f * v, 14.0f, 44.0f * v, 3.0f);
        }
    }
}

std::unique_ptr<juce::AccessibilityHandler> WeatherPanel::createAccessibilityHandler()
{
    return std::make_unique<PanelHandler> (*this);
}
