#include "editor/panels/SettingsLayout.h"

#include <cmath>

namespace SettingsLayout
{
    Bounds compute (int W, int H)
    {
        // Rows sized for text of Gui::kTextHeight (15): a one-line label
        // needs 20, a control 26 to 30, the two-line freeze hint 34.
        constexpr int labelWidth = 140;
        Bounds b;
        b.closeButton = { W - 48, 14, 28, 28 };
        // The way to the depths page, beside the close button: it shapes
        // what the influence above it scales.
        b.depthsButton = { W - 48 - 10 - 110, 14, 110, 28 };
        b.title = { 20, 14, juce::jmax (0, b.depthsButton.getX() - 30), 28 };

        juce::Rectangle<int> area (20, 0, juce::jmax (0, W - 40), juce::jmax (0, H));
        area.removeFromTop (48);

        auto row = area.removeFromTop (26);
        b.influenceLabel = row.removeFromLeft (labelWidth);
        b.influenceSlider = row;
        area.removeFromTop (2);

        row = area.removeFromTop (26);
        b.mixLabel = row.removeFromLeft (labelWidth);
        b.mixSlider = row;
        area.removeFromTop (2);

        row = area.removeFromTop (26);
        b.freezeLabel = row.removeFromLeft (labelWidth);
        const auto cell = row.removeFromLeft (40);
        b.freezeSwitch = { cell.getX() + (cell.getWidth() - 40) / 2, row.getY() + (row.getHeight() - 22) / 2, 40, 22 };
        // The audition menu ends the freeze row: both are ways of freezing.
        b.auditionControl = row.removeFromRight (150);
        // What the switch does, on up to two lines below it and the menu:
        // beside them there is room for only a few words.
        b.freezeHint = area.removeFromTop (34).withTrimmedLeft (labelWidth);
        area.removeFromTop (8);

        row = area.removeFromTop (20);
        b.locationLabel = row.removeFromLeft (110);
        b.placeLabel = row;
        area.removeFromTop (4);

        row = area.removeFromTop (30);
        b.refreshButton = row.removeFromRight (74);
        row.removeFromRight (6);
        b.autoButton = row.removeFromRight (92);
        row.removeFromRight (6);
        b.setButton = row.removeFromRight (64);
        row.removeFromRight (6);
        b.cityEditor = row;
        // The outcome of Set, Auto (IP) and Refresh, in the gap below.
        area.removeFromTop (1);
        b.feedback = area.removeFromTop (18);
        area.removeFromTop (4);

        // The language's caption beside its choice; the version keeps the
        // corner to their right.
        row = area.removeFromTop (30);
        b.languageLabel = row.removeFromLeft (labelWidth);
        b.languageControl = row.withWidth (juce::jmin (row.getWidth(), 270));
        return b;
    }

    int cityTopIndent (int fieldHeight, int borderTop, int borderBottom, float fontHeight)
    {
        const int t = (fieldHeight - borderTop - borderBottom - (int) std::ceil (fontHeight)) / 2;
        return juce::jmax (0, t);
    }

    juce::Rectangle<int> hintArea (juce::Rectangle<int> field, int borderLeft)
    {
        return { field.getX() + borderLeft + 10, field.getY(), field.getWidth() - borderLeft - 16, field.getHeight() };
    }

    juce::Rectangle<int> versionArea (int W, int H)
    {
        return { W - 120, H - 40, 100, 30 };
    }
}
