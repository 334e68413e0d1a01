#pragma once

#include "weather/ElementDepths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The main panel's marks of the depths not at 100 %: a small tag with the
// percentage just above that element's meter, so a shaped weather shows at a
// glance. Lies over the weather panel's meters; clicks and hovering pass
// through to them. Draws nothing while every depth is at 100 %.
class DepthMarks : public juce::Component
{
public:
    DepthMarks();

    // The depths in percent, in the meters' order; repaints on a change.
    void show (const std::array<float, ElementDepths::count>& percent);

    // Re-reads the screen-reader title.
    void applyLanguage();

    bool hitTest (int, int) override { return false; }
    void paint (juce::Graphics&) override;

    // Where the marks lie for a weather panel of panelWidth x panelHeight,
    // in its coordinates: the row just above the meters.
    static juce::Rectangle<int> areaIn (int panelWidth, int panelHeight);
    // A mark's tag within that area.
    static juce::Rectangle<float> tagArea (int index);
    // The text of a mark: the whole percentage, without its sign.
    static juce::String textFor (float percent);

    // The figures' font height in design pixels.
    static constexpr float kFontHeight = 11.5f;

    const std::array<float, ElementDepths::count>& getShown() const noexcept { return shown; }
    bool anyShown() const noexcept;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::array<float, ElementDepths::count> shown;
};
