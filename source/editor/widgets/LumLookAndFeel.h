#pragma once

#include "editor/widgets/FocusCue.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Lum
{
    // The editor's dark, flat look. The editor installs it on itself, so every
    // child and every pop-up menu that asks a child for its look-and-feel
    // draws with it.
    class LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LookAndFeel();
        ~LookAndFeel() override;

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
        juce::Font getPopupMenuFont() override;
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
        int getSliderThumbRadius (juce::Slider&) override;
        // The value beside a slider, in the editor font at its text size.
        juce::Label* createSliderTextBox (juce::Slider&) override;
        // A label with room for several lines breaks its text only between
        // words and marked phrases (see phraseLines).
        void drawLabel (juce::Graphics&, juce::Label&) override;

        // How drawLabel lays a label's text out: the lines in the label's
        // font within its text area, and how many lines the area holds.
        struct LabelLayout
        {
            juce::StringArray lines;
            juce::Font font;
            juce::Rectangle<int> area;
            int maxLines = 1;
        };
        LabelLayout layoutLabel (juce::Label&);

        // Tooltips in the editor font (so Japanese has its glyphs) and colours.
        // The editor's tooltip window lives in its scaled content, so these
        // are design pixels and the tip scales with the window.
        juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                               juce::Rectangle<int> parentArea) override;
        void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
        static juce::Font tooltipFont();
        // The lines a tip is drawn in (broken between words and phrases).
        static juce::StringArray tooltipLines (const juce::String& text);
        static constexpr float kTooltipTextHeight = 15.0f;
        static constexpr float kTooltipMaxTextWidth = 300.0f;
        static constexpr int kTooltipPadX = 8, kTooltipPadY = 4;

        // Makes the editor font the default sans-serif face (when there is one).
        void applyFontName();

        // Fills a chip in the ordinary-button style: white at 0.20 / 0.13 /
        // 0.07 alpha for down / highlighted / idle, with a faint outline; both
        // scaled by enabledFactor. The icon button shares it.
        static void paintChip (juce::Graphics&, juce::Rectangle<float> outer, bool highlighted, bool down, float enabledFactor);

        // Focus rings hide after a mouse press in a popup menu too (see
        // FocusCue).
        void preparePopupMenuWindow (juce::Component& window) override;
    };

    // The rectangle at (0.5, 0.5) of size (w - 1, h - 1), never negative.
    juce::Rectangle<float> outerRectangle (const juce::Component&);

    // 1 when the component and all its parents are enabled, otherwise
    // disabledFactor.
    float enabledFactor (const juce::Component&, float disabledFactor);

    // A component property that makes a juce::TextButton the primary one.
    inline const juce::Identifier kPrimaryProperty { "lumPrimary" };
}
