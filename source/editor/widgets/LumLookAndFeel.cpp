/*
 * Gives JUCE's standard buttons, text fields, menus and horizontal sliders the editor's flat dark
 * style. The constructor loads the Gui palette into the colour table, and the slider and text
 * field methods read their main colours back through findColour, so a single component can still
 * override those. Button fills are fixed in the code instead. Buttons and sliders fade through
 * enabledFactor when disabled, and button shapes start from outerRectangle, which gives fill,
 * outline and focus ring a common edge.
 */
#include "editor/widgets/LumLookAndFeel.h"

#include "editor/widgets/Gui.h"
#include "editor/widgets/LumWidgets.h"

namespace Lum
{
    juce::Rectangle<float> outerRectangle (const juce::Component& c)
    {
        // A one-pixel outline is centred on its path, so the half-pixel inset makes it cover whole
        // pixels and stay inside the component. A width of 100 gives 0.5 to 99.5, and the stroke
        // fills 0 to 100. At size zero the subtraction would give -1, hence the lower limit.
        return { 0.5f, 0.5f, (float) juce::jmax (0, c.getWidth() - 1), (float) juce::jmax (0, c.getHeight() - 1) };
    }

    float enabledFactor (const juce::Component& c, float disabledFactor)
    {
        return c.isEnabled() ? 1.0f : disabledFactor;
    }

    LookAndFeel::LookAndFeel()
    {
        // The order is fixed by JUCE: window, widget and menu background, outline, default text,
        // default fill, highlighted text, highlighted fill, menu text. Setting a scheme rewrites
        // the individual colour ids, so it has to come before the setColour calls below.
        setColourScheme ({ Gui::ink, Gui::surface, Gui::panelBg, Gui::line, Gui::textMain,
                           Gui::accent, Gui::ink, Gui::accent, Gui::textMain });

        // The cast selects the overload that takes alpha as 0 to 255, where the float one takes 0
        // to 1; 0x59 is 89, about 35%.
        const auto accentHighlight = Gui::accent.withAlpha ((juce::uint8) 0x59);
        setColour (juce::Slider::thumbColourId, juce::Colour (0xffffffff));
        setColour (juce::Slider::trackColourId, Gui::accent);
        setColour (juce::Slider::backgroundColourId, juce::Colour (0x29ffffff));
        setColour (juce::Slider::textBoxTextColourId, Gui::textMain);
        // With a clear background and outline, only the number of a slider's value box shows.
        setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        setColour (juce::Slider::textBoxHighlightColourId, accentHighlight);
        setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x14ffffff));
        setColour (juce::TextEditor::textColourId, Gui::textMain);
        setColour (juce::TextEditor::highlightColourId, accentHighlight);
        setColour (juce::TextEditor::highlightedTextColourId, Gui::textMain);
        setColour (juce::TextEditor::outlineColourId, Gui::line);
        setColour (juce::TextEditor::focusedOutlineColourId, Gui::accent.withAlpha ((juce::uint8) 0xd9));
        setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
        setColour (juce::CaretComponent::caretColourId, Gui::accent);
        setColour (juce::Label::textColourId, Gui::textMain);
        setColour (juce::TextButton::buttonColourId, juce::Colour (0x12ffffff));
        setColour (juce::TextButton::buttonOnColourId, Gui::accent);
        setColour (juce::TextButton::textColourOffId, Gui::textMain);
        setColour (juce::TextButton::textColourOnId, Gui::textMain);
        setColour (juce::PopupMenu::backgroundColourId, Gui::panelBg);
        setColour (juce::PopupMenu::textColourId, Gui::textMain);
        setColour (juce::PopupMenu::highlightedBackgroundColourId, Gui::accent);
        setColour (juce::PopupMenu::highlightedTextColourId, Gui::ink);

        applyFontName();
    }

    LookAndFeel::~LookAndFeel() = default;

    void LookAndFeel::applyFontName()
    {
        const auto name = Gui::fontName();
        // Text drawn with JUCE's default sans-serif face then uses the editor's family too. With
        // no family found, JUCE's own default stays in place.
        if (name.isNotEmpty())
            setDefaultSansSerifTypefaceName (name);
    }

    void LookAndFeel::paintChip (juce::Graphics& g, juce::Rectangle<float> outer, bool highlighted, bool down, float factor)
    {
        // Down is tested first because a pressed button is normally highlighted as well.
        const float fill = down ? 0.20f : (highlighted ? 0.13f : 0.07f);
        g.setColour (juce::Colours::white.withAlpha (fill * factor));
        g.fillRoundedRectangle (outer, 4.0f);
        g.setColour (juce::Colours::white.withAlpha (0.14f * factor));
        g.drawRoundedRectangle (outer, 4.0f, 1.0f);
    }

    // The colour argument is ignored: the look depends on the primary property and the button's
    // state, so setting buttonColourId on a button does not change its background here.
    void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
    {
        const float factor = enabledFactor (button, 0.45f);
        const auto outer = outerRectangle (button);

        // A property that was never set converts to false, so ordinary buttons need no setup.
        if ((bool) button.getProperties()[kPrimaryProperty])
        {
            auto colour = Gui::accent;
            if (down)
                colour = colour.darker (0.18f);
            else if (highlighted)
                colour = colour.brighter (0.12f);
            g.setColour (colour.withMultipliedAlpha (factor));
            g.fillRoundedRectangle (outer, 4.0f);
            // An amber ring would vanish on the amber fill, so the primary button asks for the
            // variant meant for accent fills. It is drawn after the fill, which would otherwise
            // cover it.
            if (button.hasKeyboardFocus (false))
                drawFocusRing (g, button, 4.0f, true);
            return;
        }

        paintChip (g, outer, highlighted, down, factor);
        if (button.hasKeyboardFocus (false))
            drawFocusRing (g, button, 4.0f);
    }

    juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
    {
        // The size is fixed whatever the button's height, and matches the label size that
        // IconButton measures and draws with.
        return Gui::font (13.0f);
    }

    void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
    }

    void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        // A read-only field can hold the focus, but it keeps the plain outline because nothing can
        // be typed into it.
        const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
        g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId
                                                : juce::TextEditor::outlineColourId));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 4.0f, 1.0f);
    }

    juce::Font LookAndFeel::getPopupMenuFont()
    {
        return Gui::font (14.0f);
    }

    void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                        juce::Slider& slider)
    {
        // Only the plain horizontal style is drawn here; vertical, bar and multi-thumb sliders
        // keep JUCE's own drawing.
        if (style != juce::Slider::LinearHorizontal)
        {
            juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
            return;
        }

        const float factor = enabledFactor (slider, 0.45f);
        // The 7 pixels on each side are the thumb's radius, so at either end the thumb still fits
        // between x and x + width.
        const float left = (float) x + 7.0f;
        const float right = (float) (x + width) - 7.0f;
        const float cy = (float) y + (float) height * 0.5f;

        g.setColour (slider.findColour (juce::Slider::backgroundColourId).withMultipliedAlpha (factor));
        g.fillRoundedRectangle (left - 1.5f, cy - 1.5f, right - left + 3.0f, 3.0f, 1.5f);

        // Below a width of 14, right lies left of left. jlimit needs ordered limits, so the upper
        // one is raised and the thumb stays at left.
        const float pos = juce::jlimit (left, juce::jmax (left, right), sliderPos);

        g.setColour (slider.findColour (juce::Slider::trackColourId).withMultipliedAlpha (factor));
        // The filled part begins at the groove's rounded end and stops under the thumb's centre:
        // with left at 7 and pos at 57 it runs from 5.5 to 57.
        g.fillRoundedRectangle (left - 1.5f, cy - 1.5f, pos - left + 1.5f, 3.0f, 1.5f);

        // The hover halo is painted before the thumb so that it lies beneath it and only its rim
        // shows.
        if (slider.isMouseOverOrDragging() && slider.isEnabled())
        {
            g.setColour (Gui::accent.withAlpha ((juce::uint8) 0x38));
            g.fillEllipse (pos - 10.0f, cy - 10.0f, 20.0f, 20.0f);
        }

        if (slider.hasKeyboardFocus (true))
        {
            // A ring around the thumb, clear of the white thumb and the track.
            g.setColour (Gui::accent);
            g.drawEllipse (pos - 10.5f, cy - 10.5f, 21.0f, 21.0f, 2.0f);
        }

        // The shadow is the thumb's own circle one pixel lower, so a thin dark edge shows below
        // the thumb painted next.
        g.setColour (juce::Colours::black.withAlpha (0.35f * factor));
        g.fillEllipse (pos - 7.0f, cy - 6.0f, 14.0f, 14.0f);

        g.setColour (slider.findColour (juce::Slider::thumbColourId).withMultipliedAlpha (factor));
        g.fillEllipse (pos - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    }

    int LookAndFeel::getSliderThumbRadius (juce::Slider&)
    {
        // JUCE reserves this much room for the thumb when it lays out a slider; it is one pixel
        // more than the radius drawn above.
        return 8;
    }
}
