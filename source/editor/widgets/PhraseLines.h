#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Lum
{
    // The lines a text is laid out in to fit width, greedily: a line breaks
    // only after a space or at a break mark (L10n::kBreakMark, between two
    // Japanese phrases), never inside a word or a phrase. The marks are left
    // out of the lines, and so are the spaces at a break. A phrase wider than
    // width stays whole on a line of its own.
    juce::StringArray phraseLines (const juce::String& text, const juce::Font& font, float width);
}
