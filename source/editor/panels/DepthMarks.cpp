/*
 * Draws a small percentage tag above the meter of each element whose depth differs from the
 * default. The component covers one row over all the meters: areaIn places that row in the weather
 * panel, and tagArea splits it by the same meter pitch, so tags and meters line up. The depths
 * handed to show drive both the painting and the title that screen readers get.
 */
#include "editor/panels/DepthMarks.h"

#include "editor/panels/DepthNames.h"
#include "editor/panels/WeatherPanelLayout.h"
#include "editor/text/L10n.h"
#include "editor/widgets/Gui.h"

#include <cmath>

namespace
{
    // A tag over each of the weather panel's meters (WeatherPanelLayout),
    // kTagGap above the tops of their tracks.
    constexpr int kTagWidth = 28, kTagHeight = 18, kTagGap = 2;
}

DepthMarks::DepthMarks()
{
    // Must come before applyLanguage, which reads the array; it has no initial values of its own.
    shown.fill (Depths::kDefaultPercent);
    setInterceptsMouseClicks (false, false);
    applyLanguage();
}

juce::Rectangle<int> DepthMarks::areaIn (int panelWidth, int panelHeight)
{
    // The first meter fixes the whole row. Its tag is centred on the track, so the row starts 14
    // px left of the track's centre and its top lies 2 + 18 = 20 px above the track.
    const auto first = WeatherPanelLayout::meterTrack (0, (float) panelWidth, (float) panelHeight);
    const int left = juce::roundToInt (first.getCentreX()) - kTagWidth / 2;
    const int top = juce::roundToInt (first.getY()) - kTagGap - kTagHeight;
    return { left, top, juce::roundToInt (WeatherPanelLayout::kMeterPitch) * (ElementDepths::count - 1) + kTagWidth, kTagHeight };
}

juce::Rectangle<float> DepthMarks::tagArea (int index)
{
    // Relative to areaIn's left edge, which is also the first tag's edge: tag 0 starts at x = 0,
    // tag 3 at three pitches.
    return { WeatherPanelLayout::kMeterPitch * (float) index, 0.0f, (float) kTagWidth, (float) kTagHeight };
}

juce::Font DepthMarks::font()
{
    return Gui::font (kFontHeight, true).withHorizontalScale (0.88f);
}

juce::String DepthMarks::textFor (float percent)
{
    return juce::String (juce::roundToInt (percent));
}

bool DepthMarks::anyShown() const noexcept
{
    for (float p : shown)
        if (p != Depths::kDefaultPercent)
            return true;
    return false;
}

void DepthMarks::show (const std::array<float, ElementDepths::count>& percent)
{
    // Unchanged depths cost neither a repaint nor a new title, so the caller may pass them as
    // often as it likes.
    if (percent == shown)
        return;
    shown = percent;
    applyLanguage();
    repaint();
}

void DepthMarks::applyLanguage()
{
    // Collects one entry per changed depth, such as the element's name followed by "50 %", and
    // joins them with commas into one sentence.
    juce::StringArray moved;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != Depths::kDefaultPercent)
            moved.add (L10n::tr (DepthNames::of ((int) i)) + " " + textFor (shown[i]) + " %");
    setTitle (moved.isEmpty() ? juce::String() : L10n::format (Str::DepthsNotAtFull, moved.joinIntoString (", ")));
    // With no tag to see there is nothing to announce, so the component is hidden from screen
    // readers until a depth changes.
    setAccessible (! moved.isEmpty());
}

void DepthMarks::paint (juce::Graphics& g)
{
    // A dark tag under an amber figure: the same contrast over any sky.
    g.setFont (font());
    for (int i = 0; i < ElementDepths::count; ++i)
    {
        const float p = shown[(size_t) i];
        if (p == Depths::kDefaultPercent)
            continue;
        const auto tag = tagArea (i);
        g.setColour (Gui::ink.withAlpha ((juce::uint8) 0xeb));
        g.fillRoundedRectangle (tag, 4.0f);
        g.setColour (Gui::accent.withAlpha ((juce::uint8) 0x8c));
        g.drawRoundedRectangle (tag.reduced (0.5f), 3.5f, 1.0f);
        g.setColour (Gui::accent);
        g.drawText (textFor (p), tag, juce::Justification::centred, false);
    }
}

std::unique_ptr<juce::AccessibilityHandler> DepthMarks::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}
