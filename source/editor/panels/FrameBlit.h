#pragma once

#include <juce_graphics/juce_graphics.h>

// Copies an opaque frame (RGB, or ARGB with every alpha 0xff) that lies on
// the device's pixels into a graphics context. The software renderer draws
// an image into a window's buffer (ARGB wherever the display takes 32-bit
// images) pixel by pixel, a third of an animated frame's cost; where the
// context is that renderer, clipped to rectangles and with the frame placed
// on whole pixels, the rows are copied straight into its image instead, with
// the same bytes as its own blit. Anywhere else the frame is drawn the usual
// way.
namespace FrameBlit
{
    // The frame's pixel (0, 0) lies at fromDevice's image of the origin;
    // fromDevice maps the frame's pixels into g's coordinates.
    void draw (juce::Graphics& g, const juce::Image& frame, const juce::AffineTransform& fromDevice);

    // The plain copy alone: false (and nothing drawn) where it does not apply.
    bool copy (juce::Graphics& g, const juce::Image& frame, const juce::AffineTransform& fromDevice);

    // The part of the renderer's own image where a frame of this size would
    // be copied, as an image sharing its pixels, so that the frame can be
    // composed there directly instead of being copied: only where the copy
    // would apply and the clip takes in every pixel of the frame, which lies
    // wholly inside the image (so nothing outside the clip is written).
    // Invalid anywhere else.
    juce::Image directTarget (juce::Graphics& g, juce::Rectangle<int> frameBounds, const juce::AffineTransform& fromDevice);

    // One row of opaque pixels from a 3- or 4-byte image into a 3- or
    // 4-byte one, with the bytes the renderer's blit writes.
    void copyRow (juce::uint8* to, int toStride, const juce::uint8* from, int fromStride, int count) noexcept;
}
