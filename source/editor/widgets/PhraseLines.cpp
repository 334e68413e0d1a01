/*
 * Wraps text in two passes: it is cut into pieces that must stay whole, then pieces are added to a
 * line until the next would overflow it.
 */
#include "editor/widgets/PhraseLines.h"

#include "editor/text/L10n.h"

namespace Lum
{
    juce::StringArray phraseLines (const juce::String& text, const juce::Font& font, float width)
    {
        // The pieces between break opportunities, each with the space that
        // ends it.
        juce::StringArray pieces;
        juce::String piece;
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (c == L10n::kBreakMark)
            {
                pieces.add (piece);
                piece.clear();
                continue;
            }
            piece += juce::String::charToString (c);
            if (c == ' ')
            {
                pieces.add (piece);
                piece.clear();
            }
        }
        pieces.add (piece);

        juce::StringArray lines;
        juce::String line;
        for (const auto& next : pieces)
        {
            const auto candidate = line + next;
            // Trailing spaces are not measured, so they force no break. A blank line is not
            // closed, or a first piece wider than width would leave an empty line above it.
            if (line.trim().isNotEmpty() && font.getStringWidthFloat (candidate.trimEnd()) > width)
            {
                lines.add (line.trim());
                line = next;
            }
            else
            {
                line = candidate;
            }
        }
        // Empty text still gives one empty line.
        if (line.trim().isNotEmpty() || lines.isEmpty())
            lines.add (line.trim());
        return lines;
    }
}
