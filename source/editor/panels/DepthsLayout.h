#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the depths page's children go, as plain rectangles: ten rows of a
// label and a slider in two columns, filled row by row so that reading (and
// Tab) order is the meters' order.
namespace DepthsLayout
{
    inline constexpr int kRows = 5, kColumns = 2;

    struct Bounds
    {
        juce::Rectangle<int> closeButton, title, hint;
        std::array<juce::Rectangle<int>, kRows * kColumns> labels, sliders;
        juce::Rectangle<int> resetButton;
    };

    // The layout of a page of width x height.
    Bounds compute (int width, int height);
}
