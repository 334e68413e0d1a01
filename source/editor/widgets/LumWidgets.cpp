/*
 * Draws and drives the editor's custom controls: a slider, push, icon and switch buttons, a text
 * link and a segmented selector. Constructors register the widget with FocusCue, which later tells
 * paint code whether a focus ring is due; rings are drawn last, over the finished widget. Mouse,
 * keyboard and screen-reader input meet in one action per widget: triggerClick for the buttons,
 * open for the link and choose for the selector. Sizes tied to the ring come from devicePixel, so
 * it stays visible when the window is scaled down.
 */
#include "editor/widgets/LumWidgets.h"

#include "editor/widgets/Gui.h"
#include "editor/widgets/LumLookAndFeel.h"

#include <cmath>

namespace Lum
{
    namespace
    {
        // Compares key codes only, so Return or Space counts even while a modifier such as Shift
        // is held.
        bool isActivationKey (const juce::KeyPress& key)
        {
            return key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey);
        }

        // Gives an IconButton a press action and a spoken name. The button owns its handler, so
        // the references kept here and in the lambda stay valid for as long as the handler exists.
        // The enabled check sits inside the lambda because the state can change after the handler
        // is built.
        class TitledButtonHandler : public juce::AccessibilityHandler
        {
        public:
            explicit TitledButtonHandler (IconButton& b)
                : juce::AccessibilityHandler (b, juce::AccessibilityRole::button,
                                              juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                      [&b] { if (b.isEnabled()) b.triggerClick(); })),
                  button (b)
            {
            }

            // The button is constructed with an empty name, so without this fallback a screen
            // reader would have no title to read. The label is looked up on each call, so a label
            // assigned later is picked up without rebuilding the handler. A title set explicitly
            // on the component wins.
            juce::String getTitle() const override
            {
                const auto title = juce::AccessibilityHandler::getTitle();
                return title.isNotEmpty() ? title : button.label;
            }

        private:
            IconButton& button;
        };
    }

    void takesFocusFromKeyboardOnly (juce::Component& c)
    {
        // Reachable with Tab like JUCE's own widgets, but a mouse click does
        // not leave a focus ring behind.
        c.setWantsKeyboardFocus (true);
        c.setMouseClickGrabsKeyboardFocus (false);
        FocusCue::watchKeys (c);
    }

    float devicePixel (juce::Graphics& g)
    {
        // At a scale of 0.5 one device pixel covers 2 units, so 2 is returned; at 1 or above the
        // result stays 1, and lines grow with the window. The test for a positive scale also keeps
        // the division away from zero.
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        return scale > 0.0f && scale < 1.0f ? 1.0f / scale : 1.0f;
    }

    float focusRingWidth (juce::Graphics& g)
    {
        return 2.5f * devicePixel (g);
    }

    // The stroke is centred on its rectangle, so an inset of half the width keeps the outer edge
    // within the bounds, where it is not clipped. At scale 1 the width is 2.5 and the inset 1.25,
    // or 3.25 on an accent fill. The corner radius shrinks by the same inset to stay concentric
    // with the widget's edge: 4 becomes 2.75, and the clamp stops small radii from going negative.
    void drawFocusRing (juce::Graphics& g, const juce::Component& c, float cornerSize, bool onAccent)
    {
        const float width = focusRingWidth (g);
        // Inside an accent fill the ring keeps a margin of the fill outside
        // it, so it reads as a ring and not as the fill's edge.
        const float inset = (onAccent ? 2.0f * devicePixel (g) : 0.0f) + 0.5f * width;
        const auto ring = c.getLocalBounds().toFloat().reduced (inset);
        g.setColour (onAccent ? Gui::ink : Gui::accent);
        g.drawRoundedRectangle (ring, juce::jmax (0.0f, cornerSize - inset), width);
    }

    //==========================================================================
    Slider::Slider()
    {
        FocusCue::watchKeys (*this);
    }

    bool Slider::keyPressed (const juce::KeyPress& key)
    {
        // A key with a modifier is left unhandled, without asking the base class, so a shortcut
        // such as Ctrl+Home can travel on to the parent components.
        if (! isEnabled() || key.getModifiers().isAnyModifierKeyDown())
            return false;

        // A page step of zero or less means a tenth of the range: for 0 to 200 that is 20. The
        // sums below may overshoot, because setValue limits the value to the slider's range, so
        // Page Up at 195 lands on 200.
        const double low = getMinimum(), high = getMaximum(), page = pageStep > 0.0 ? pageStep : (high - low) * 0.1;
        if (key.isKeyCode (juce::KeyPress::homeKey))
            setValue (low, juce::sendNotificationSync);
        else if (key.isKeyCode (juce::KeyPress::endKey))
            setValue (high, juce::sendNotificationSync);
        else if (key.isKeyCode (juce::KeyPress::pageUpKey))
            setValue (getValue() + page, juce::sendNotificationSync);
        else if (key.isKeyCode (juce::KeyPress::pageDownKey))
            setValue (getValue() - page, juce::sendNotificationSync);
        else
            return juce::Slider::keyPressed (key);
        // The key counts as used even when the value was already at its end, so Home at the
        // minimum does not move on to a parent.
        return true;
    }

    //==========================================================================
    PushButton::PushButton()
    {
        takesFocusFromKeyboardOnly (*this);
    }

    // triggerClick delivers the click asynchronously, so the button's callbacks run after this
    // method has returned. A disabled button reports the key as unhandled, which lets a parent see
    // it.
    bool PushButton::keyPressed (const juce::KeyPress& key)
    {
        if (isEnabled() && isActivationKey (key))
        {
            triggerClick();
            return true;
        }
        return false;
    }

    //==========================================================================
    IconButton::IconButton (Icon iconToShow)
        : juce::Button ({}), icon (iconToShow)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        takesFocusFromKeyboardOnly (*this);
    }

    IconButton::~IconButton() = default;

    juce::Font IconButton::textFont() { return Gui::font (Gui::kTextHeight); }

    int IconButton::getIdealWidth() const
    {
        // The fixed 28 is the room around the text. A label 40.3 wide gives 41 + 28 = 69. Without
        // an icon that leaves about 14 on either side; with the cross, its 14 and the gap of 6
        // come out of the same 28, leaving about 4 on either side. Change it together with the
        // sizes in paintButton.
        if (label.isEmpty())
            return 28;
        return (int) std::ceil (textFont().getStringWidthFloat (label)) + 28;
    }

    void IconButton::paintButton (juce::Graphics& g, bool over, bool down)
    {
        const float w = (float) getWidth(), h = (float) getHeight();
        LookAndFeel::paintChip (g, outerRectangle (*this), over, down, enabledFactor (*this, 0.45f));

        const auto font = textFont();
        const float iconW = icon == close ? 14.0f : 0.0f;
        const float textW = label.isEmpty() ? 0.0f : font.getStringWidthFloat (label);
        // The gap exists only between two visible parts, so a lone cross or a lone label is
        // centred exactly.
        const float gap = (iconW > 0.0f && textW > 0.0f) ? 6.0f : 0.0f;
        // Icon, gap and text are centred as one group: in a width of 69 with the cross and a text
        // of 40.3, the group is 60.3 wide and starts at 4.35.
        const float x0 = (w - (iconW + gap + textW)) * 0.5f;

        g.setColour (Gui::textMain);

        if (icon == close)
        {
            // The arms reach 62 % of half the icon slot, about 4.34, so the cross spans roughly
            // 8.7 of its 14 units and the rest is margin.
            const float cx = x0 + iconW * 0.5f, cy = h * 0.5f, r = iconW * 0.5f * 0.62f;
            juce::Path cross;
            cross.startNewSubPath (cx - r, cy - r);
            cross.lineTo (cx + r, cy + r);
            cross.startNewSubPath (cx + r, cy - r);
            cross.lineTo (cx - r, cy + r);
            g.strokePath (cross, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        if (label.isNotEmpty())
        {
            g.setFont (font);
            // The two extra units keep a rounding difference in the measured width from cutting
            // off the last glyph.
            g.drawText (label, juce::Rectangle<float> (x0 + iconW + gap, 0.0f, textW + 2.0f, h),
                        juce::Justification::centredLeft, false);
        }

        if (FocusCue::showsRing (*this))
            drawFocusRing (g, *this, 4.0f);
    }

    bool IconButton::keyPressed (const juce::KeyPress& key)
    {
        if (isEnabled() && isActivationKey (key))
        {
            triggerClick();
            return true;
        }
        return false;
    }

    std::unique_ptr<juce::AccessibilityHandler> IconButton::createAccessibilityHandler()
    {
        return std::make_unique<TitledButtonHandler> (*this);
    }

    //==========================================================================
    LinkText::LinkText (const juce::String& textToShow, const juce::String& address)
        : text (textToShow), url (address)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        takesFocusFromKeyboardOnly (*this);
        // The accessible title is copied once here. Code that assigns a new text later has to set
        // the title as well, or screen readers keep announcing the old one.
        setTitle (textToShow);
    }

    LinkText::~LinkText() = default;

    juce::Font LinkText::textFont() { return Gui::font (Gui::kTextHeight); }

    void LinkText::mouseEnter (const juce::MouseEvent&)
    {
        hover = true;
        repaint();
    }

    void LinkText::mouseExit (const juce::MouseEvent&)
    {
        hover = false;
        repaint();
    }

    // The page opens on release, and only if the mouse has not been dragged since the press, so a
    // user can back out by dragging away.
    void LinkText::mouseUp (const juce::MouseEvent& e)
    {
        if (! e.mouseWasDraggedSinceMouseDown())
            open();
    }

    void LinkText::open() const
    {
        juce::URL (url).launchInDefaultBrowser();
    }

    // Limits the mouse to the right-aligned text, so the empty part on the left neither lights the
    // link nor opens it. With a width of 200 and a text 60.4 wide, the measure rounds up to 61 and
    // x counts from 137 on, which includes a margin of 2.
    bool LinkText::hitTest (int x, int y)
    {
        const auto textWidth = (int) std::ceil (textFont().getStringWidthFloat (text));
        return y >= 0 && y < getHeight() && x >= getWidth() - textWidth - 2;
    }

    void LinkText::paint (juce::Graphics& g)
    {
        const auto font = textFont();
        // Keyboard focus lights the link just as hovering does, so both get the brighter colour
        // and the underline.
        const bool lit = hover || FocusCue::showsRing (*this);
        g.setFont (font);
        g.setColour (lit ? Gui::textMain : Gui::textDim);
        g.drawText (text, getLocalBounds(), juce::Justification::centredRight, false);

        if (lit)
        {
            const float w = (float) getWidth(), h = (float) getHeight();
            const float tw = font.getStringWidthFloat (text);
            // The underline is placed relative to the vertically centred text: with a height of 20
            // and a font height of 15 it lies at 10 + 6.3 = 16.3.
            g.fillRect (juce::Rectangle<float> (w - tw, h * 0.5f + 0.42f * font.getHeight(), tw, 1.0f));
        }

        if (FocusCue::showsRing (*this))
        {
            // Around the text only: the component is wider than its text.
            const float tw = font.getStringWidthFloat (text), ring = focusRingWidth (g);
            // Leaves 2 units between the ring's inner edge and the start of the text. With a width
            // of 200, a text of 60 and a ring of 2.5, the ring spans 135.5 to 138 and the text
            // starts at 140. A text that nearly fills the component clamps the edge to 0.
            const float left = juce::jmax (0.0f, (float) getWidth() - tw - 2.0f - ring);
            g.setColour (Gui::accent);
            g.drawRoundedRectangle (juce::Rectangle<float> (left, 0.0f, (float) getWidth() - left, (float) getHeight()).reduced (0.5f * ring),
                                    3.0f, ring);
        }
    }

    bool LinkText::keyPressed (const juce::KeyPress& key)
    {
        if (isActivationKey (key))
        {
            open();
            return true;
        }
        return false;
    }

    std::unique_ptr<juce::AccessibilityHandler> LinkText::createAccessibilityHandler()
    {
        return std::make_unique<juce::AccessibilityHandler> (
            *this, juce::AccessibilityRole::hyperlink,
            juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this] { open(); }));
    }

    //==========================================================================
    namespace
    {
        // Lets a screen reader read the selection as text and change it by text. A new value must
        // match an item exactly, including case; an unknown one is ignored, and among equal items
        // the first is taken. The change goes through choose, so onChange runs as it does for a
        // click.
        class SegmentedValue : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit SegmentedValue (Segmented& c) : control (c) {}

            bool isReadOnly() const override { return false; }
            // StringArray returns an empty string for an index out of range, so a control without
            // items reads as empty instead of failing.
            juce::String getCurrentValueAsString() const override { return control.items[control.selected]; }

            void setValueAsString (const juce::String& newValue) override
            {
                const int index = control.items.indexOf (newValue);
                if (index >= 0)
                    control.choose (index);
            }

        private:
            Segmented& control;
        };
    }

    Segmented::Segmented()
    {
        takesFocusFromKeyboardOnly (*this);
    }

    Segmented::~Segmented() = default;

    juce::Font Segmented::textFont() { return Gui::font (Gui::kTextHeight, true); }

    int Segmented::indexAt (int x, int width, int count)
    {
        // With no segments or no width there is nothing to hit; -1 means no hover and is rejected
        // by choose.
        if (count <= 0 || width < 1)
            return -1;
        // Multiplying before dividing spreads the rounding over the segments, and the 64-bit
        // product cannot overflow. With a width of 100 and 3 segments, x = 33 gives 0 and x = 34
        // gives 1; x = 100 would give 3 and is limited to 2, and negative positions end at 0.
        return juce::jlimit (0, count - 1, (int) ((juce::int64) count * x / width));
    }

    void Segmented::choose (int index)
    {
        if (index < 0 || index >= items.size() || index == selected)
            return;
        // The new index is stored before anyone is told, so the screen reader and the onChange
        // callback both read the current selection. Assigning the member directly skips the
        // repaint and both notifications.
        selected = index;
        repaint();
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
        if (onChange)
            onChange (index);
    }

    void Segmented::mouseMove (const juce::MouseEvent& e)
    {
        const int index = (items.isEmpty() || getWidth() < 1) ? -1 : indexAt (e.x, getWidth(), items.size());
        // Repaints only when the pointer crosses into another segment, not on every move.
        if (index != hover)
        {
            hover = index;
            repaint();
        }
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    void Segmented::mouseExit (const juce::MouseEvent&)
    {
        if (hover != -1)
        {
            hover = -1;
            repaint();
        }
    }

    // Selection happens on the press, without waiting for the release.
    void Segmented::mouseDown (const juce::MouseEvent& e)
    {
        if (items.isEmpty() || getWidth() < 1)
            return;
        choose (indexAt (e.x, getWidth(), items.size()));
    }

    bool Segmented::keyPressed (const juce::KeyPress& key)
    {
        if (items.isEmpty())
            return false;

        // The arrows stop at the ends instead of wrapping. With the last segment selected, Right
        // passes the same index to choose, which does nothing, yet the key still counts as used
        // and does not reach a parent.
        if (key.isKeyCode (juce::KeyPress::leftKey) || key.isKeyCode (juce::KeyPress::upKey))
            choose (juce::jmax (0, selected - 1));
        else if (key.isKeyCode (juce::KeyPress::rightKey) || key.isKeyCode (juce::KeyPress::downKey))
            choose (juce::jmin (items.size() - 1, selected + 1));
        else if (key.isKeyCode (juce::KeyPress::homeKey))
            choose (0);
        else if (key.isKeyCode (juce::KeyPress::endKey))
            choose (items.size() - 1);
        else
            return false;
        return true;
    }

    void Segmented::paint (juce::Graphics& g)
    {
        const auto outer = outerRectangle (*this);
        g.setColour (juce::Colour (0x0fffffff));
        g.fillRoundedRectangle (outer, 4.0f);
        g.setColour (Gui::line);
        g.drawRoundedRectangle (outer, 4.0f, 1.0f);

        const int count = items.size();
        if (count > 0)
        {
            const float w = (float) getWidth(), h = (float) getHeight();
            // The segments divide the outline's width, which is one unit less than the
            // component's: 301 with 3 items gives 100 each, starting at 0.5, 100.5 and 200.5. The
            // boundaries used by indexAt divide the full width and differ from these by less than
            // half a unit.
            const float sw = (w - 1.0f) / (float) count;
            g.setFont (textFont());
            // The chips keep clear of the focus ring, so the ring keeps its
            // whole width against the selected chip too.
            const float inset = focusRingWidth (g) + devicePixel (g);

            for (int i = 0; i < count; ++i)
            {
                const float xi = (float) i * sw + 0.5f;
                // Only the outer edges of the first and last chip face the ring. At scale 1 the
                // inset there is 3.5, while inner edges use 2, so neighbouring chips lie 4 apart.
                const float left = i == 0 ? inset : 2.0f, right = i == count - 1 ? inset : 2.0f;
                const juce::Rectangle<float> chip (xi + left, inset, juce::jmax (0.0f, sw - left - right), juce::jmax (0.0f, h - 2.0f * inset));

                // Selection is tested before hover, so the selected chip keeps its accent fill
                // under the pointer.
                if (i == selected)
                {
                    g.setColour (Gui::accent);
                    g.fillRoundedRectangle (chip, 3.0f);
                }
                else if (i == hover)
                {
                    g.setColour (juce::Colour (0x14ffffff));
                    g.fillRoundedRectangle (chip, 3.0f);
                }

                g.setColour (i == selected ? Gui::ink : Gui::textDim);
                // The text is centred in the whole segment rather than in the chip, whose uneven
                // insets would shift the labels at both ends.
                g.drawText (items[i], juce::Rectangle<float> (xi, 0.5f, sw, h - 1.0f), juce::Justification::centred, false);
            }
        }

        if (FocusCue::showsRing (*this))
            drawFocusRing (g, *this, 4.0f);
    }

    std::unique_ptr<juce::AccessibilityHandler> Segmented::createAccessibilityHandler()
    {
        // There are no press actions here; assistive tools change the selection through the value
        // interface.
        return std::make_unique<juce::AccessibilityHandler> (
            *this, juce::AccessibilityRole::comboBox, juce::AccessibilityActions(),
            juce::AccessibilityHandler::Interfaces { std::make_unique<SegmentedValue> (*this) });
    }

    //==========================================================================
    Switch::Switch()
        : juce::Button ({})
    {
        // Makes the base class flip the toggle state on every click, including those that
        // keyPressed and SwitchHandler cause through triggerClick.
        setClickingTogglesState (true);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        takesFocusFromKeyboardOnly (*this);
    }

    Switch::~Switch() = default;

    void Switch::paintButton (juce::Graphics& g, bool over, bool)
    {
        const auto outer = outerRectangle (*this);
        const float h = (float) getHeight(), w = (float) getWidth();
        // Half the height of the outer rectangle, which turns its ends into semicircles.
        const float rc = (h - 1.0f) * 0.5f;
        const bool on = getToggleState(), ring = FocusCue::showsRing (*this);
        // With a ring the knob draws back inside it, so the ring keeps its
        // whole width beside the knob too.
        const float gap = ring ? (on ? 2.0f * devicePixel (g) : 0.0f) + focusRingWidth (g) + devicePixel (g) : 3.5f;
        const float d = juce::jmax (2.0f, h - 2.0f * gap);
        const bool enabled = isEnabled();
        const juce::uint8 trackAlpha = enabled ? 0xff : 0x66;
        // The same value as the track's 0x66, so track and knob fade alike to 40 % when disabled.
        const juce::uint8 knobAlpha = enabled ? 0xff : 102;

        float knobX;
        juce::Colour knob;

        if (on)
        {
            g.setColour (Gui::accent.withAlpha (trackAlpha));
            g.fillRoundedRectangle (outer, rc);
            knobX = w - gap - d;
            knob = Gui::ink;
        }
        else
        {
            // Only an enabled switch that is off brightens under the pointer; the accent fill does
            // not change.
            g.setColour (juce::Colour ((over && enabled) ? 0x24ffffffu : 0x14ffffffu));
            g.fillRoundedRectangle (outer, rc);
            g.setColour (Gui::line);
            g.drawRoundedRectangle (outer, rc, 1.0f);
            knobX = gap;
            knob = Gui::textDim;
        }

        g.setColour (knob.withAlpha (knobAlpha));
        g.fillEllipse (knobX, (h - d) * 0.5f, d, d);

        // The toggle state doubles as the accent flag, so the ring turns to ink exactly when the
        // track is accent-filled.
        if (ring)
            drawFocusRing (g, *this, rc, on);
    }

    namespace
    {
        // Announced as an on/off toggle rather than a plain button.
        class SwitchHandler : public juce::AccessibilityHandler
        {
        public:
            // Press and toggle do the same thing, so an assistive tool can use either one to flip
            // the switch.
            explicit SwitchHandler (Switch& s)
                : juce::AccessibilityHandler (s, juce::AccessibilityRole::toggleButton,
                                              juce::AccessibilityActions()
                                                  .addAction (juce::AccessibilityActionType::press, [&s] { if (s.isEnabled()) s.triggerClick(); })
                                                  .addAction (juce::AccessibilityActionType::toggle, [&s] { if (s.isEnabled()) s.triggerClick(); })),
                  toggle (s)
            {
            }

            juce::AccessibleState getCurrentState() const override
            {
                // The state is built anew on each query, so it follows the button without a copy
                // to keep in step. Checkable is reported in both positions; otherwise an off
                // switch would not be recognisable as something that can be turned on.
                auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
                return toggle.getToggleState() ? state.withChecked() : state;
            }

        private:
            Switch& toggle;
        };
    }

    std::unique_ptr<juce::AccessibilityHandler> Switch::createAccessibilityHandler()
    {
        return std::make_unique<SwitchHandler> (*this);
    }

    bool Switch::keyPressed (const juce::KeyPress& key)
    {
        if (isEnabled() && isActivationKey (key))
        {
            triggerClick();
            return true;
        }
        return false;
    }
}
