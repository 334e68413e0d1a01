#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the settings panel's children go, as plain rectangles.
namespace SettingsLayout
{
    struct Bounds
    {
        juce::Rectangle<int> closeButton, depthsButton;
        juce::Rectangle<int> influenceLabel, influenceSlider;
        juce::Rectangle<int> mixLabel, mixSlider;
        juce::Rectangle<int> freezeLabel, freezeSwitch, freezeHint, auditionControl;
        juce::Rectangle<int> locationLabel, placeLabel;
        juce::Rectangle<int> cityEditor, setButton, autoButton, refreshButton;
        juce::Rectangle<int> feedback;
        juce::Rectangle<int> languageLabel, languageControl;
    };

    // The layout of a panel of width x height.
    Bounds compute (int width, int height);

    // The top indent that centres one line of text of fontHeight in a text
    // field of fieldHeight with the given top and bottom borders; never
    // negative.
    int cityTopIndent (int fieldHeight, int borderTop, int borderBottom, float fontHeight);

    // Where the hint of the empty city field is drawn.
    juce::Rectangle<int> hintArea (juce::Rectangle<int> field, int borderLeft);

    // The version shown in the panel's corner.
    juce::Rectangle<int> versionArea (int width, int height);
}
