#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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
}
