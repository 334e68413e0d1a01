/*
 * Cuts the depths page from top to bottom into header, hint, five rows of two cells and the reset
 * button; widths are clamped at zero so that a tiny page gives empty rectangles, not negative
 * ones.
 */
#include "editor/panels/DepthsLayout.h"

namespace DepthsLayout
{
    Bounds compute (int W, int H)
    {
        Bounds b;
        b.closeButton = { W - 48, 14, 28, 28 };
        b.title = { 20, 14, juce::jmax (0, W - 88), 28 };

        juce::Rectangle<int> area (20, 0, juce::jmax (0, W - 40), juce::jmax (0, H));
        area.removeFromTop (44);
        b.hint = area.removeFromTop (18);
        area.removeFromTop (8);

        constexpr int gap = 24, labelWidth = 74, rowHeight = 30;
        // A page 400 wide leaves 360 inside the margins, so each column gets (360 - 24) / 2 = 168:
        // 74 for the label and 94 for the slider.
        const int columnWidth = juce::jmax (0, (area.getWidth() - gap) / kColumns);
        for (int row = 0; row < kRows; ++row)
        {
            auto line = area.removeFromTop (rowHeight);
            for (int column = 0; column < kColumns; ++column)
            {
                auto cell = line.removeFromLeft (columnWidth);
                line.removeFromLeft (gap);
                // Row 1, column 0 is index 2.
                const auto index = (size_t) (row * kColumns + column);
                b.labels[index] = cell.removeFromLeft (labelWidth);
                b.sliders[index] = cell.reduced (0, 2);
            }
        }

        area.removeFromTop (12);
        b.resetButton = area.removeFromTop (30).withWidth (juce::jmin (area.getWidth(), 190));
        return b;
    }
}
