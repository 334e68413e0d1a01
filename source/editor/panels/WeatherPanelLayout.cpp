#include "editor/panels/WeatherPanelLayout.h"

namespace WeatherPanelLayout
{
    namespace
    {
        // The lower texts end before the first meter, with a gap.
        float lowerTextWidth (float w) { return juce::jmax (0.0f, w - kMetersFromRight - 6.0f - 16.0f); }
    }

    juce::Rectangle<float> meterTrack (int i, float w, float h)
    {
        return { meterLeft (i, w), h - kMeterTopFromBottom, kMeterWidth, kMeterHeight };
    }

    juce::Rectangle<float> meterBar (int i, float w, float h, float v)
    {
        return { meterLeft (i, w), h - kMeterBaseFromBottom - kMeterHeight * v, kMeterWidth, kMeterHeight * v };
    }

    juce::Rectangle<float> meterArea (int i, float w, float h)
    {
        const float xi = meterLeft (i, w);
        return { xi - 8.0f, h - kMeterTopFromBottom, kMeterPitch, kMeterTopFromBottom - 1.0f };
    }

    juce::Rectangle<float> captionArea (int i, float w, float h)
    {
        // Centred under its meter; odd meters on the upper row, even ones below,
        // so neighbours on one row are 60 px apart. The first caption sits on
        // the lower row, below the last line of readings.
        const float centre = meterLeft (i, w) + 0.5f * kMeterWidth;
        const float lowerTop = h - kCaptionBottomMargin - kCaptionRowHeight;
        return { centre - 29.0f, (i % 2 == 1) ? lowerTop - kCaptionRowHeight : lowerTop, 58.0f, kCaptionRowHeight };
    }

    juce::Rectangle<float> placeBox() { return { 16.0f, 10.0f, 340.0f, 22.0f }; }
    juce::Rectangle<float> statusBox (float w) { return { 16.0f, 31.0f, w - 48.0f, 17.0f }; }
    juce::Rectangle<float> temperatureBox (float h) { return { 14.0f, h - 157.0f, 280.0f, 62.0f }; }
    juce::Rectangle<float> conditionBox (float w, float h) { return { 16.0f, h - 99.0f, lowerTextWidth (w), 22.0f }; }

    juce::Rectangle<float> readingsBox (int i, float w, float h)
    {
        return { 16.0f, h - kReadingsTopFromBottom + kReadingsPitch * (float) i, lowerTextWidth (w), kReadingsPitch };
    }
}
