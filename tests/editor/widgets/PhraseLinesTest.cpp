/*
 * Checks how a text is split into lines for a given width, joining the lines with " / " so that a
 * failure shows where the breaks fell. Widths are measured with the font under test, so the cases
 * hold whichever family is installed.
 */
#include "editor/widgets/PhraseLines.h"

#include "editor/text/L10n.h"
#include "editor/widgets/Gui.h"

#include <gtest/gtest.h>

// Lines break after spaces and at break marks only; a phrase wider than the
// line stays whole; the marks and the spaces at a break are not drawn.
TEST (PhraseLines, BreaksOnlyBetweenWordsAndMarkedPhrases)
{
    const auto font = Gui::font (12.5f);
    const auto mark = juce::String::charToString (L10n::kBreakMark);
    const auto widthOf = [&] (const char* utf8) { return font.getStringWidthFloat (juce::String::fromUTF8 (utf8)); };

    struct Case
    {
        juce::String text;
        float width;
        juce::StringArray lines;
    };
    const auto ja = [] (const char* s) { return juce::String::fromUTF8 (s); };
    // In the fourth case the width takes two phrases and part of the third, so the third moves
    // down whole. In the sixth the break falls at the space, which is dropped, and the mark
    // further on stays unused because the rest fits on one line.
    const Case cases[] {
        { "Turn on to keep the weather", 1000.0f, { "Turn on to keep the weather" } },
        { "Turn on to keep the weather", widthOf ("Turn on to keep") + 1.0f, { "Turn on to keep", "the weather" } },
        { "Turn on to keep the weather", widthOf ("Tu"), { "Turn", "on", "to", "keep", "the", "weather" } },
        { ja ("オンにすると") + mark + ja ("今の") + mark + ja ("天気を"), widthOf ("オンにすると今の天") + 1.0f, { ja ("オンにすると今の"), ja ("天気を") } },
        { ja ("オンにすると") + mark + ja ("今の"), widthOf ("オン"), { ja ("オンにすると"), ja ("今の") } },
        { ja ("固定できません: オフラインで") + mark + ja ("代替の"), widthOf ("固定できません: オフ"), { ja ("固定できません:"), ja ("オフラインで代替の") } },
        { ja ("オンにすると今の天気を"), 10.0f, { ja ("オンにすると今の天気を") } },
        { "", 100.0f, { "" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Lum::phraseLines (c.text, font, c.width).joinIntoString (" / "), c.lines.joinIntoString (" / "))
            << c.text << " in " << c.width;
}
