/*
 * Slices the panel from top to bottom into rows, each cut from what the one before it left, so a
 * changed height or gap moves everything below it. The top right buttons and the version text are
 * placed from the panel's edges instead.
 */
#include "editor/panels/SettingsLayout.h"

#include <cmath>

namespace SettingsLayout
{
    Bounds compute (int W, int H)
    {
        Bounds b;
        b.closeButton = { W - 48, 14, 28, 28 };
        // The way to the depths page, beside the close button: it shapes
        // what the influence above it scales.
        b.depthsButton = { W - 48 - 10 - 110, 14, 110, 28 };

        // The limits keep the area from a negative size while the panel is narrower than its two
        // 20 px margins.
        juce::Rectangle<int> area (20, 0, juce::jmax (0, W - 40), juce::jmax (0, H));
        area.removeFromTop (50);

        auto row = area.removeFromTop (26);
        b.influenceLabel = row.removeFromLeft (140);
        b.influenceSlider = row;
        area.removeFromTop (4);

        row = area.removeFromTop (26);
        b.mixLabel = row.removeFromLeft (140);
        b.mixSlider = row;
        area.removeFromTop (4);

        row = area.removeFromTop (26);
        b.freezeLabel = row.removeFromLeft (140);
        const auto cell = row.removeFromLeft (40);
        b.freezeSwitch = { cell.getX() + (cell.getWidth() - 40) / 2, row.getY() + (row.getHeight() - 22) / 2, 40, 22 };
        row.removeFromLeft (10);
        // The audition menu ends the freeze row: both are ways of freezing.
        b.auditionControl = row.removeFromRight (150);
        row.removeFromRight (10);
        b.freezeHint = row;
        area.removeFromTop (16);

        row = area.removeFromTop (20);
        b.locationLabel = row.removeFromLeft (110);
        b.placeLabel = row;
        area.removeFromTop (6);

        row = area.removeFromTop (30);
        // The buttons are cut from the right and the field gets the rest: at W = 600 the row is
        // 560 wide, buttons and gaps take 248, and the field is 312.
        b.refreshButton = row.removeFromRight (74);
        row.removeFromRight (6);
        b.autoButton = row.removeFromRight (92);
        row.removeFromRight (6);
        b.setButton = row.removeFromRight (64);
        row.removeFromRight (6);
        b.cityEditor = row;
        // The outcome of Set, Auto (IP) and Refresh, in the gap below.
        area.removeFromTop (1);
        b.feedback = area.removeFromTop (17);

        b.languageLabel = area.removeFromTop (20);
        area.removeFromTop (6);
        b.languageControl = area.removeFromTop (30).withWidth (juce::jmin (area.getWidth(), 300));
        return b;
    }

    int cityTopIndent (int fieldHeight, int borderTop, int borderBottom, float fontHeight)
    {
        // A 30 px field with borders of 1 and a 14.5 px font gives (30 - 2 - 15) / 2 = 6.
        const int t = (fieldHeight - borderTop - borderBottom - (int) std::ceil (fontHeight)) / 2;
        return juce::jmax (0, t);
    }

    juce::Rectangle<int> hintArea (juce::Rectangle<int> field, int borderLeft)
    {
        // The 10 matches the left indent the panel gives the field's text; the hint ends 6 px
        // before the field's right edge.
        return { field.getX() + borderLeft + 10, field.getY(), field.getWidth() - borderLeft - 16, field.getHeight() };
    }

    juce::Rectangle<int> versionArea (int W, int H)
    {
        return { W - 140, H - 28, 120, 16 };
    }
}
