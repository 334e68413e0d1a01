/*
 * Chooses one font family for the editor and builds its fonts from it. font asks fontName, which
 * on its first call matches the installed families against the preferred ones through chooseFamily
 * and afterwards returns the kept answer. An empty name means that nothing matched, and font then
 * leaves the family to JUCE.
 */
#include "editor/widgets/Gui.h"

namespace Gui
{
    const juce::StringArray& preferredFamilies()
    {
        static const juce::StringArray families {
            "Yu Gothic UI", "Meiryo UI", "Hiragino Sans", "Hiragino Kaku Gothic ProN", "Yu Gothic",
            "Meiryo", "Segoe UI", "Helvetica Neue", "Helvetica", "Arial",
            "Noto Sans CJK JP", "Noto Sans JP", "IPAPGothic", "IPAGothic", "VL PGothic", "VL Gothic", "TakaoPGothic"
        };
        return families;
    }

    juce::String chooseFamily (const juce::StringArray& installed)
    {
        // The preferences form the outer loop, so their order decides and not the order of the
        // installed list: with Arial listed before Meiryo, Meiryo still wins.
        for (const auto& wanted : preferredFamilies())
            for (const auto& name : installed)
                if (! name.startsWithChar ('.') && name == wanted)
                    return wanted;
        return {};
    }

    juce::String fontName()
    {
        // Listing the installed fonts is slow; it runs once per process, on
        // the message thread, and the answer (even an empty one) is kept.
        static juce::String name;
        // A separate flag is needed because an empty name is a valid answer. Neither variable is
        // locked, so calls must stay on one thread.
        static bool done = false;

        if (! done)
        {
            name = chooseFamily (juce::Font::findAllTypefaceNames());
            done = true;
        }
        return name;
    }

    juce::Font font (float height, bool bold)
    {
        const auto style = bold ? juce::Font::bold : juce::Font::plain;
        const auto family = fontName();
        return family.isNotEmpty() ? juce::Font (family, height, style) : juce::Font (height, style);
    }
}
