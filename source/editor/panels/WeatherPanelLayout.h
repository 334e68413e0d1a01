#pragma once

#include "weather/ModEngine.h"

#include <juce_graphics/juce_graphics.h>

// Where the weather panel's texts and meters go, in the panel's own pixels.
// The upper texts hang from the top edge, the lower ones stand on the bottom
// edge, and the meters keep to the bottom right corner, so a panel of
// another size keeps them where they belong.
namespace WeatherPanelLayout
{
    // The panel's rounded outline.
    inline constexpr float kCornerSize = 16.0f;

    // The place line and the area whose click opens the settings.
    inline constexpr int kPlaceAreaRight = 379, kPlaceAreaBottom = 49;
    inline bool isInPlaceArea (int x, int y) { return x <= kPlaceAreaRight && y <= kPlaceAreaBottom; }

    // Ten meters in a row: the first one's left edge lies kMetersFromRight
    // from the right edge, one every kMeterPitch; each track is kMeterWidth
    // wide, from kMeterTopFromBottom to kMeterBaseFromBottom above the
    // bottom edge.
    inline constexpr int kNumMeters = ModTargets::numMeters;
    inline constexpr float kMetersFromRight = 308.0f;
    inline constexpr float kMeterPitch = 30.0f;
    inline constexpr float kMeterWidth = 14.0f;
    inline constexpr float kMeterTopFromBottom = 78.0f;
    inline constexpr float kMeterBaseFromBottom = 36.0f;
    inline constexpr float kMeterHeight = kMeterTopFromBottom - kMeterBaseFromBottom;
    inline constexpr float kMeterCorner = 3.0f;

    // The left edge of meter i's track.
    inline float meterLeft (int i, float w) { return w - kMetersFromRight + kMeterPitch * (float) i; }

    // Meter i's track, and its bar at level v (growing up from the base).
    juce::Rectangle<float> meterTrack (int i, float w, float h);
    juce::Rectangle<float> meterBar (int i, float w, float h, float v);

    // Where meter i (track and caption) sits, and the box of its caption.
    juce::Rectangle<float> meterArea (int i, float w, float h);
    juce::Rectangle<float> captionArea (int i, float w, float h);

    // The boxes of the texts.
    juce::Rectangle<float> placeBox();
    juce::Rectangle<float> statusBox (float w);
    juce::Rectangle<float> temperatureBox (float h);
    juce::Rectangle<float> conditionBox (float w, float h);
    // Line i of the readings, one every kReadingsPitch.
    inline constexpr float kReadingsTopFromBottom = 76.0f;
    inline constexpr float kReadingsPitch = 16.0f;
    juce::Rectangle<float> readingsBox (int i, float w, float h);

    // The two rows of meter captions below the tracks, each kCaptionRowHeight
    // tall; the lower one ends kCaptionBottomMargin above the bottom edge.
    inline constexpr float kCaptionRowHeight = 16.0f;
    inline constexpr float kCaptionBottomMargin = 3.0f;

    // The shade behind the place and status lines: flat down to
    // kHeaderShadeFlatTo, gone at kHeaderShadeTo.
    inline constexpr float kHeaderShadeFlatTo = 50.0f;
    inline constexpr float kHeaderShadeTo = 72.0f;
}
