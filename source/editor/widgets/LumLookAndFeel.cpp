/*
 * Draws the editor's buttons, text fields, sliders, labels, tooltips and menus in the Gui palette.
 * JUCE calls these overrides while painting or laying out, and they keep no state between calls
 * beyond the colours and font name set at construction. Keyboard rings come from FocusCue, so a
 * painted control depends on the last input as well as on its own state. Tooltips and labels split
 * their text with phraseLines, and the size or line count is worked out by the same helpers that
 * the drawing uses.
 */
#include "editor/widgets/LumLookAndFeel.h"

#include "editor/text/L10n.h"
#include "editor/widgets/Gui.h"
#include "editor/widgets/LumWidgets.h"
#include "editor/widgets/PhraseLines.h"

#include <cmath>

namespace Lum
{
    // The half-pixel inset puts a 1 px outline on whole pixels: a 100 px wide component gives a
    // path from 0.5 to 99.5, whose stroke covers 0 to 100. The jmax keeps a component of zero size
    // from giving a negative width.
    juce::Rectangle<float> outerRectangle (const juce::Component& c)
    {
        return { 0.5f, 0.5f, (float) juce::jmax (0, c.getWidth() - 1), (float) juce::jmax (0, c.getHeight() - 1) };
    }

    float enabledFactor (const juce::Component& c, float disabledFactor)
    {
        return c.isEnabled() ? 1.0f : disabledFactor;
    }

    LookAndFeel::LookAndFeel()
    {
        // The scheme must come first: setting it makes JUCE assign its default colours again,
        // which would overwrite the ones set below. The values go by position: window, widget and
        // menu background, outline, default text, default fill, highlighted text, highlighted
        // fill, menu text.
        setColourScheme ({ Gui::ink, Gui::surface, Gui::panelBg, Gui::line, Gui::textMain,
                           Gui::accent, Gui::ink, Gui::accent, Gui::textMain });

        const auto accentHighlight = Gui::accent.withAlpha ((juce::uint8) 0x59);
        setColour (juce::Slider::thumbColourId, juce::Colour (0xffffffff));
        setColour (juce::Slider::trackColourId, Gui::accent);
        setColour (juce::Slider::backgroundColourId, juce::Colour (0x29ffffff));
        setColour (juce::Slider::textBoxTextColourId, Gui::textMain);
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

    void LookAndFeel::preparePopupMenuWindow (juce::Component& window)
    {
        LookAndFeel_V4::preparePopupMenuWindow (window);
        // A popup menu can be a desktop window of its own, where the editor's mouse watcher hears
        // nothing, so each one gets the watcher here.
        FocusCue::watchMouse (window);
    }

    void LookAndFeel::applyFontName()
    {
        const auto name = Gui::fontName();
        // With an empty name, JUCE's own default face stays in place.
        if (name.isNotEmpty())
            setDefaultSansSerifTypefaceName (name);
    }

    // The chip is translucent white, so the background shows through. Pressed wins over hovered,
    // and factor dims fill and outline together: a disabled button at rest has 0.07 * 0.45, about
    // 3 % white.
    void LookAndFeel::paintChip (juce::Graphics& g, juce::Rectangle<float> outer, bool highlighted, bool down, float factor)
    {
        const float fill = down ? 0.20f : (highlighted ? 0.13f : 0.07f);
        g.setColour (juce::Colours::white.withAlpha (fill * factor));
        g.fillRoundedRectangle (outer, 4.0f);
        g.setColour (juce::Colours::white.withAlpha (0.14f * factor));
        g.drawRoundedRectangle (outer, 4.0f, 1.0f);
    }

    // The colour JUCE passes in is ignored, so changing a button's colour id has no effect here;
    // kPrimaryProperty alone chooses between the accent fill and the chip.
    void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                            bool highlighted, bool down)
    {
        const float factor = enabledFactor (button, 0.45f);
        const auto outer = outerRectangle (button);

        // A button without the property gives an empty var, which reads as false, so ordinary
        // buttons need not set it.
        if ((bool) button.getProperties()[kPrimaryProperty])
        {
            auto colour = Gui::accent;
            if (down)
                colour = colour.darker (0.18f);
            else if (highlighted)
                colour = colour.brighter (0.12f);
            g.setColour (colour.withMultipliedAlpha (factor));
            g.fillRoundedRectangle (outer, 4.0f);
            if (FocusCue::showsRing (button))
                drawFocusRing (g, button, 4.0f, true);
            return;
        }

        paintChip (g, outer, highlighted, down, factor);
        if (FocusCue::showsRing (button))
            drawFocusRing (g, button, 4.0f);
    }

    juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
    {
        return Gui::font (Gui::kTextHeight);
    }

    void LookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 4.0f);
    }

    void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
    {
        // A text field shows where typing goes whenever it has the focus,
        // however it got it, with a ring as wide as every other control's.
        const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
        if (focused)
        {
            const float ring = focusRingWidth (g);
            g.setColour (Gui::accent);
            // A stroke is centred on its path, so the path moves in by half the ring's width. A 2
            // px ring then covers 0 to 2 px from the edge, where nothing is clipped.
            g.drawRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height).reduced (0.5f * ring), 4.0f, ring);
            return;
        }
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 4.0f, 1.0f);
    }

    juce::Font LookAndFeel::getPopupMenuFont()
    {
        return Gui::font (Gui::kTextHeight);
    }

    void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                        juce::Slider& slider)
    {
        // Only the plain horizontal slider has its own drawing; vertical, bar and two-value styles
        // keep JUCE's.
        if (style != juce::Slider::LinearHorizontal)
        {
            juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
            return;
        }

        const float factor = enabledFactor (slider, 0.45f);
        // Seven pixels is the radius of the thumb drawn below, so at either end of the track it
        // stays inside the given area.
        const float left = (float) x + 7.0f;
        const float right = (float) (x + width) - 7.0f;
        const float cy = (float) y + (float) height * 0.5f;

        g.setColour (slider.findColour (juce::Slider::backgroundColourId).withMultipliedAlpha (factor));
        g.fillRoundedRectangle (left - 1.5f, cy - 1.5f, right - left + 3.0f, 3.0f, 1.5f);

        // Below 14 px of width, right falls to the left of left, and jlimit needs its limits in
        // order. With x 0 and width 10 they would be 7 and 3; the jmax makes both 7 and the thumb
        // stays put.
        const float pos = juce::jlimit (left, juce::jmax (left, right), sliderPos);

        g.setColour (slider.findColour (juce::Slider::trackColourId).withMultipliedAlpha (factor));
        // The filled part starts 1.5 px early like the track and ends exactly at pos, where the
        // thumb hides its end.
        g.fillRoundedRectangle (left - 1.5f, cy - 1.5f, pos - left + 1.5f, 3.0f, 1.5f);

        // Halo, ring and shadow are painted before the thumb, so the thumb stays on top of them
        // all.
        if (slider.isMouseOverOrDragging() && slider.isEnabled())
        {
            g.setColour (Gui::accent.withAlpha ((juce::uint8) 0x38));
            g.fillEllipse (pos - 10.0f, cy - 10.0f, 20.0f, 20.0f);
        }

        // Passing true also counts focus inside a child, such as the slider's text box, unlike
        // showsRing, which wants the focus on the component itself.
        if (slider.hasKeyboardFocus (true) && FocusCue::keyboardInUse())
        {
            // A ring around the thumb, clear of the white thumb.
            const float ring = focusRingWidth (g), radius = 8.5f + 0.5f * ring;
            g.setColour (Gui::accent);
            g.drawEllipse (pos - radius, cy - radius, 2.0f * radius, 2.0f * radius, ring);
        }

        g.setColour (juce::Colours::black.withAlpha (0.35f * factor));
        // The same size as the thumb but 1 px lower, so only a thin crescent of shadow shows
        // beneath it.
        g.fillEllipse (pos - 7.0f, cy - 6.0f, 14.0f, 14.0f);

        g.setColour (slider.findColour (juce::Slider::thumbColourId).withMultipliedAlpha (factor));
        g.fillEllipse (pos - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    }

    juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
    {
        // The base class still sets up the box, including its colours, and only the font is
        // replaced. The slider takes ownership of the returned label.
        auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
        box->setFont (Gui::font (Gui::kTextHeight));
        return box;
    }

    int LookAndFeel::getSliderThumbRadius (juce::Slider&)
    {
        return 8;
    }

    juce::Font LookAndFeel::tooltipFont()
    {
        return Gui::font (kTooltipTextHeight);
    }

    // Both getTooltipBounds and drawTooltip break the text here, so the lines drawn are the lines
    // measured. A different font or width in only one of them would cut text off or leave a gap.
    juce::StringArray LookAndFeel::tooltipLines (const juce::String& text)
    {
        return phraseLines (text, tooltipFont(), kTooltipMaxTextWidth);
    }

    // In a parent area 600 px wide, a 100 px tip for a pointer at x 500 lies right of the centre
    // and starts at 500 - 112 = 388; for a pointer at x 200 it starts at 224. constrainedWithin
    // then moves the tip inside the area, and shrinks it if it is larger than the area.
    juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                        juce::Rectangle<int> parentArea)
    {
        const auto font = tooltipFont();
        float textWidth = 0.0f;
        const auto lines = tooltipLines (tipText);
        for (const auto& line : lines)
            textWidth = juce::jmax (textWidth, font.getStringWidthFloat (line));

        // Rounded up so that a fraction of a pixel never costs the last glyph: a text 100.2 px
        // wide gets 101 px plus the padding on both sides.
        const int w = (int) std::ceil (textWidth) + 2 * kTooltipPadX;
        const int h = (int) std::ceil (font.getHeight() * (float) lines.size()) + 2 * kTooltipPadY;
        // Beside the pointer, on the side with more room, as JUCE places it.
        return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                     screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
            .constrainedWithin (parentArea);
    }

    void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
    {
        const juce::Rectangle<float> outer (0.5f, 0.5f, (float) juce::jmax (0, width - 1), (float) juce::jmax (0, height - 1));
        g.setColour (Gui::panelBg);
        g.fillRoundedRectangle (outer, 4.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x38));
        g.drawRoundedRectangle (outer, 4.0f, 1.0f);

        const auto font = tooltipFont();
        g.setFont (font);
        g.setColour (Gui::textMain);
        auto area = juce::Rectangle<float> ((float) width, (float) height).reduced ((float) kTooltipPadX, (float) kTooltipPadY);
        // Each line takes the unrounded font height, as in getTooltipBounds, so the lines together
        // fill the measured height. The last argument turns the ellipsis off.
        for (const auto& line : tooltipLines (text))
            g.drawText (line, area.removeFromTop (font.getHeight()), juce::Justification::centredLeft, false);
    }

    // Decides how a label's text is split without drawing anything. The font and border come from
    // the same overridable methods JUCE uses, so a label's own settings count.
    LookAndFeel::LabelLayout LookAndFeel::layoutLabel (juce::Label& label)
    {
        LabelLayout layout;
        layout.font = getLabelFont (label);
        layout.area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // As many lines as JUCE's own label drawing allows.
        layout.maxLines = juce::jmax (1, (int) ((float) layout.area.getHeight() / layout.font.getHeight()));

        const auto text = label.getText();
        // The width is measured without break marks, and a text kept on one line is stored without
        // them. The marked text goes to phraseLines, which needs the marks to find its breaks.
        const auto plain = L10n::withoutBreakMarks (text);
        if (layout.maxLines == 1 || layout.font.getStringWidthFloat (plain) <= (float) layout.area.getWidth())
            layout.lines.add (plain);
        else
            layout.lines = phraseLines (text, layout.font, (float) layout.area.getWidth());
        return layout;
    }

    void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
    {
        g.fillAll (label.findColour (juce::Label::backgroundColourId));
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;

        // While the label is being edited, its text editor shows the text, so only the background
        // and outline are drawn here.
        if (! label.isBeingEdited())
        {
            auto layout = layoutLabel (label);
            g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
            g.setFont (layout.font);
            const auto justification = label.getJustificationType();

            if (layout.lines.size() == 1)
            {
                // A single line may still be too wide for the area; JUCE then squeezes it or wraps
                // it within maxLines.
                g.drawFittedText (layout.lines[0], layout.area, justification, layout.maxLines,
                                  label.getMinimumHorizontalScale());
            }
            else
            {
                // Lines beyond the area's room join the last one, which is
                // then squeezed as JUCE squeezes a single line.
                while (layout.lines.size() > layout.maxLines)
                {
                    // With room for 2 lines, A, B, C become A and "B C"; a fourth line D would
                    // first join C and then both join B, so the order of the words is kept. The
                    // last line is copied before it is removed. As maxLines is at least 1, there
                    // is always a line before it to join.
                    const auto last = layout.lines.strings.getLast();
                    layout.lines.remove (layout.lines.size() - 1);
                    layout.lines.set (layout.lines.size() - 1, layout.lines[layout.lines.size() - 1] + " " + last);
                }

                const int lineHeight = juce::roundToInt (layout.font.getHeight());
                // The block spans the full width, so the justification moves it only up or down
                // here: two 15 px lines centred in 40 px start 5 px down.
                const juce::Rectangle<int> block (layout.area.getWidth(), lineHeight * layout.lines.size());
                auto lines = justification.appliedToRectangle (block, layout.area);
                // Left, centred or right placement is applied line by line, while the vertical
                // flag was already used up in placing the block. Each line only needs centring in
                // its own strip.
                const auto alongLine = juce::Justification (justification.getOnlyHorizontalFlags()
                                                            | juce::Justification::verticallyCentred);
                // A limit of one line keeps JUCE from wrapping a line again; one that is too wide
                // is squeezed down to the label's minimum scale instead.
                for (const auto& line : layout.lines)
                    g.drawFittedText (line, lines.removeFromTop (lineHeight), alongLine, 1, label.getMinimumHorizontalScale());
            }
            // Only sets the colour; the border itself is drawn once at the end, for edited and
            // unedited labels alike.
            g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
        }
        else if (label.isEnabled())
        {
            g.setColour (label.findColour (juce::Label::outlineColourId));
        }

        g.drawRect (label.getLocalBounds());
    }
}
