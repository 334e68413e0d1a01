#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor window's geometry in design pixels; the whole content is drawn
// at this size and scaled by window width / kDesignWidth.
namespace EditorLayout
{
    inline constexpr int kDesignWidth = 600;
    inline constexpr int kDesignHeight = 364;
    inline constexpr int kMinWidth = 400, kMinHeight = 242;
    inline constexpr int kMaxWidth = 1200, kMaxHeight = 728;

    inline juce::Rectangle<int> panelArea() { return { 16, 12, 568, 292 }; }
    inline juce::Rectangle<int> settingsButton (int idealWidth) { return { 16, 316, idealWidth, 32 }; }
    inline juce::Rectangle<int> caption() { return { 304, 312, 280, 18 }; }
    inline juce::Rectangle<int> footerLink() { return { 304, 330, 280, 18 }; }

    inline float scaleFor (int windowWidth) { return (float) windowWidth / (float) kDesignWidth; }
}
