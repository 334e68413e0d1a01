#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's palette and its one font family.
namespace Gui
{
    inline const juce::Colour ink { 0xff121417 };     // window background, text on accent fills
    inline const juce::Colour panelBg { 0xff1a1d21 }; // panels and pop-up menus
    inline const juce::Colour surface { 0xff23272d }; // widget background of the colour scheme
    inline const juce::Colour accent { 0xffffb84a };  // warm amber: tracks, selections, primary buttons
    inline const juce::Colour textMain { 0xfff2f5f8 };
    inline const juce::Colour textDim { 0xffa8afb8 };
    // Secondary text over the animated sky: a lighter grey than textDim, so
    // that the shades behind the texts can stay light enough to show the sky.
    inline const juce::Colour textSoft { 0xffc8ced6 };
    inline const juce::Colour line { 0x24ffffff };  // hairlines and outlines
    inline const juce::Colour bgTop { 0xff1b1e23 }; // top of the editor's background gradient

    // The families tried in order. The first ten are the macOS and Windows
    // faces the design was drawn with; the Linux ones after them carry
    // Japanese glyphs, because JUCE's Linux renderer has no glyph fallback and
    // a face without them draws every Japanese text as empty boxes.
    const juce::StringArray& preferredFamilies();

    // The first preferred family present in installed (exact, case-sensitive
    // match); names beginning with a full stop are hidden system families and
    // never match. Empty when none is installed.
    juce::String chooseFamily (const juce::StringArray& installed);

    // The family of every editor font, chosen from the installed fonts on the
    // first call and cached for the life of the process; may be empty.
    juce::String fontName();

    // The editor font: the chosen family, or JUCE's default sans-serif face.
    juce::Font font (float height, bool bold = false);

    // The height of the editor's ordinary text, the smallest it draws: its
    // Latin capitals are 0.72 of it, so at least 7 px tall in the smallest
    // window (2/3 scale). Titles are a little larger.
    inline constexpr float kTextHeight = 15.0f;
    inline constexpr float kTitleHeight = 17.0f;
}
