#pragma once

#include <juce_graphics/juce_graphics.h>

// Copies an opaque RGB frame that lies on the device's pixels into a
// graphics context. The software renderer draws an RGB image into an ARGB
// target (a window's buffer wherever the display takes 32-bit images) pixel
// by pixel, a third of an animated frame's cost; where the context is that
// renderer, clipped to rectangles and with the frame placed on whole pixels,
// the rows are copied straight into its image instead, with the same bytes
// as its own blit. Anywhere else the frame is drawn the usual way.
namespace FrameBlit
{
    // The frame's pixel (0, 0) lies at fromDevice's image of the origin;
    // fromDevice maps the frame's pixels into g's coordinates.
    void draw (juce::Graphics& g, const juce::Image& frame, const juce::AffineTransform& fromDevice);

    // The plain copy alone: false (and nothing drawn) where it does not apply.
    bool copy (juce::Graphics& g, const juce::Image& frame, const juce::AffineTransform& fromDevice);
}
