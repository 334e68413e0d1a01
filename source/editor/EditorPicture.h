#pragma once

#include <juce_graphics/juce_graphics.h>

class StratolumeAudioProcessorEditor;

// Offscreen pictures of the editor, drawn by JUCE's software renderer exactly
// as the window would be: for the screenshot command, tests and benchmarks.
namespace EditorPicture
{
    // Runs the editor's poll and the weather panel's animation for about
    // `seconds` in 50 ms steps, so eased levels and particles are where a user
    // would see them. With catchStrike, a running thunderstorm goes on (up to
    // 15 s more) until a bolt is on screen.
    void settle (StratolumeAudioProcessorEditor& editor, float seconds, bool catchStrike = true);

    // Shows the tooltip of meter index (0..9, in meter order) as hovering it
    // would; false for another index.
    bool showMeterTooltip (StratolumeAudioProcessorEditor& editor, int index);

    // The whole editor at its current size.
    juce::Image render (StratolumeAudioProcessorEditor& editor);

    // Writes a PNG, replacing the file; false when it cannot be written.
    bool writePng (const juce::Image& image, const juce::File& file);
}
