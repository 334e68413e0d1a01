#include "editor/panels/WeatherPanel.h"

#include "editor/text/L10n.h"
#include "editor/widgets/Gui.h"

#include <tuple>

using namespace WeatherScene;
namespace Layout = WeatherPanelLayout;

namespace
{
    const Str kMeterMeanings[ModTargets::numMeters] { Str::MeterCold, Str::MeterHeat, Str::MeterWind, Str::MeterRain, Str::MeterSnow,
                                                      Str::MeterFog, Str::MeterThunder, Str::MeterCloud, Str::MeterStorm, Str::MeterNight };
    const Str kMeterCaptions[ModTargets::numMeters] { Str::CaptionCold, Str::CaptionHeat, Str::CaptionWind, Str::CaptionRain,
                                                      Str::CaptionSnow, Str::CaptionFog, Str::CaptionThunder, Str::CaptionCloud,
                                                      Str::CaptionStorm, Str::CaptionNight };

    // Latin capitals of the editor font are 0.72 of its height: these sizes
    // keep every capital at least 7 px tall in the smallest window (2/3
    // scale), and kanji 9 px. The captions are wider than the meters' 30 px
    // pitch at this size, so they alternate between two rows.
    constexpr float kCaptionHeight = 15.0f;
    constexpr float kSmallTextHeight = 15.0f;
    constexpr float kReadingsNarrowing = 0.96f;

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
    for (int i = 0; i < Layout::kNumMeters; ++i)
    {
        meterCells.push_back (std::make_unique<MeterCell> (*this, i));
        addAndMakeVisible (*meterCells.back());
    }
    applyLanguage();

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
        MeterValue (const std::array<float, 10>& m, int i) : meters (m), index (i) {}
        bool isReadOnly() const override { return true; }
        void setValueAsString (const juce::String&) override {}
        juce::String getCurrentValueAsString() const override
        {
            return juce::String (juce::roundToInt (100.0f * meters[(size_t) index])) + " %";
        }

    private:
        const std::array<float, 10>& meters;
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
        // The tooltip may take two lines, broken between phrases.
        cell->setTooltip (L10n::phrased (kMeterMeanings[cell->index]));
        cell->setTitle (L10n::tr (kMeterMeanings[cell->index]));
    }
}

juce::String WeatherPanel::meterCaption (int index)
{
    return L10n::tr (kMeterCaptions[juce::jlimit (0, 9, index)]);
}

void WeatherPanel::resized()
{
    for (auto& cell : meterCells)
        cell->setBounds (Layout::meterArea (cell->index, (float) getWidth(), (float) getHeight()).getSmallestIntegerContainer());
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
    if (onTick != nullptr && isTimerRunning())
        onTick();
}

void WeatherPanel::advance (float dt)
{
    const bool jump = dataArrived;
    dataArrived = false;
    const float shownSkyClock = sky.skyClock;
    sky.advance (dt, targetsFor (weather, dataState), jump, meters, (float) getWidth() * lastScale);

    // The frame after the last movement still repaints, to show where
    // everything came to rest (and a flash or bolt gone). A sky where only
    // stars and clouds move changes only when the sky clock moves on.
    const auto targets = targetsFor (weather, dataState);
    const bool animating = isAnimating(), movingEveryTick = sky.movesEveryTick (targets, meters);
    const bool moved = movingEveryTick || wasMovingEveryTick || (animating && sky.skyClock != shownSkyClock);
    const Shown shown { weather, dataState, placeName, statusText, meters };
    const bool shownChanged = ! (shown == lastShown);
    if ((moved || (wasAnimating && ! animating) || shownChanged) && isOnScreen())
    {
        // While the still picture holds, the kept frame is brought up to
        // date now and only the tiles whose pixels changed are repainted
        // (unless rain or snow is heavy enough to change the whole frame).
        juce::RectangleList<int> changed;
        if (! shownChanged && ! SkyCompositor::changesWholeFrame (sky)
            && compositor.advanceFrame (*this, sky, textItems(), changed))
        {
            for (const auto& r : changed)
                repaint (r);
        }
        else
        {
            repaint();
        }
    }
    lastShown = shown;
    wasAnimating = animating;
    wasMovingEveryTick = movingEveryTick;

    // A still sky only needs watching for changes, as often as the editor's
    // poll brings them; when that poll watches itself, not even that.
    const int interval = animating ? 33 : 100;
    if (! animating && watchedByOwner)
    {
        if (isTimerRunning())
        {
            stopTimer();
            if (onTicksStopped != nullptr)
                onTicksStopped();
        }
    }
    else if (getTimerInterval() != interval)
        startTimer (interval);
}

void WeatherPanel::watchForChanges()
{
    if (isTimerRunning())
        return;
    const Shown shown { weather, dataState, placeName, statusText, meters };
    if (! (shown == lastShown) || isAnimating())
        startTimer (33);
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
    // Under an opaque sibling that covers it (the open settings), nothing of
    // the panel shows.
    if (const auto* parent = getParentComponent())
        for (int i = parent->getIndexOfChildComponent (this) + 1; i < parent->getNumChildComponents(); ++i)
            if (const auto* above = parent->getChildComponent (i);
                above->isVisible() && above->isOpaque() && above->getBounds().contains (getBounds()))
                return false;
    if (sky.clock - minimisedCheckedAt >= 1.0f || sky.clock < minimisedCheckedAt)
    {
        minimisedCheckedAt = sky.clock;
        windowMinimised = ! isShowing();
    }
    return ! windowMinimised;
}

bool WeatherPanel::isAnimating() const
{
    return dataArrived || sky.isAnimating (targetsFor (weather, dataState), meters);
}

bool WeatherPanel::Shown::operator== (const Shown& other) const
{
    return WeatherFields::same (weather, other.weather) && dataState == other.dataState && placeName == other.placeName
           && statusText == other.statusText && meters == other.meters;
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
    const auto& texts = textItems();
    if (repaintCorners && compositor.paint (g, *this, sky, texts))
        return;

    if (! repaintCorners)
    {
        juce::Path outline;
        outline.addRoundedRectangle (0.0f, 0.0f, (float) getWidth(), (float) getHeight(), Layout::kCornerSize);
        g.reduceClipRegion (outline);
    }

    const SkyPainter painter (sky, *this);
    painter.paintBackdrop (g, true, texts);
    painter.paintTexts (g, texts);

    if (repaintCorners)
        painter.paintCorners (g);
}

void WeatherPanel::paintBackdrop (juce::Graphics& g, bool withParticles) const
{
    SkyPainter (sky, *this).paintBackdrop (g, withParticles, textItems());
}

bool WeatherPanel::TextsKey::operator== (const TextsKey& other) const
{
    return WeatherFields::same (weather, other.weather) && dataState == other.dataState && placeName == other.placeName
           && statusText == other.statusText && width == other.width && height == other.height && language == other.language
           && readings == other.readings;
}

const std::vector<WeatherPanel::TextItem>& WeatherPanel::textItems() const
{
    const TextsKey key { weather, dataState, placeName, statusText, getWidth(), getHeight(), L10n::generation.load(),
                         1.0f - sky.levels[loading] > 0.02f };
    if (! (key == textsKey))
    {
        laidOutTexts = layOutTexts();
        textsKey = key;
    }
    return laidOutTexts;
}

std::vector<WeatherPanel::TextItem> WeatherPanel::layOutTexts() const
{
    const float w = (float) getWidth(), H = (float) getHeight();
    const auto left = juce::Justification::centredLeft;

    std::vector<TextItem> items;
    items.reserve (18);
    items.push_back ({ "place", placeName, Layout::placeBox(), Gui::font (16.0f, true), Gui::textMain, left, 4.5f, false });
    items.push_back ({ "status", statusText, Layout::statusBox (w), Gui::font (kSmallTextHeight), Gui::textSoft, left, 4.5f, false });
    items.push_back ({ "temperature", temperatureText (weather, dataState), Layout::temperatureBox (H), Gui::font (54.0f, true), Gui::textMain, left, 3.0f, false });
    items.push_back ({ "condition", conditionText (weather, dataState), Layout::conditionBox (w, H), Gui::font (19.0f, true), Gui::accent, left, 4.5f, false });

    if (1.0f - sky.levels[loading] > 0.02f)
    {
        const auto lines = readingsLines (weather);
        // A little narrower, so the widest readings fit beside the meters
        // at the same height as the status line.
        const auto readingsFont = Gui::font (kSmallTextHeight).withHorizontalScale (kReadingsNarrowing);
        for (size_t i = 0; i < lines.size(); ++i)
            items.push_back ({ "readings", lines[i], Layout::readingsBox ((int) i, w, H), readingsFont, Gui::textSoft, left, 4.5f, true });
    }

    // Captions narrow enough for the meters' pitch (one Japanese character
    // each) share the upper row; wider ones alternate between two rows.
    const auto captionFont = Gui::font (kCaptionHeight, true);
    bool oneRow = true;
    for (int i = 0; i < Layout::kNumMeters; ++i)
        oneRow = oneRow && captionFont.getStringWidthFloat (meterCaption (i)) <= Layout::kMeterPitch - 6.0f;
    for (int i = 0; i < Layout::kNumMeters; ++i)
    {
        auto area = Layout::captionArea (i, w, H);
        if (oneRow)
            area.setY (Layout::captionArea (1, w, H).getY());
        items.push_back ({ "meter caption", meterCaption (i), area, captionFont, Gui::textSoft, juce::Justification::centred, 4.5f, false });
    }
    return items;
}

std::unique_ptr<juce::AccessibilityHandler> WeatherPanel::createAccessibilityHandler()
{
    return std::make_unique<PanelHandler> (*this);
}
