#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Pictures of components for the editor tests.
namespace Pictures
{
    // The component and its children painted into a transparent image of
    // its size, as the screen would show them at scale 1.
    inline juce::Image paintOf (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }

    // WCAG relative luminance of a colour (its alpha ignored) and the
    // contrast ratio of two, 1 to 21.
    inline double luminance (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v) {
            const double x = v / 255.0;
            return x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    inline double contrast (juce::Colour a, juce::Colour b)
    {
        const double la = luminance (a), lb = luminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }
}
