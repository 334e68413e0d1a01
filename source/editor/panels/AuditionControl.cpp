/*
 * A drop-down that displays one audition item and passes the user's choices on without acting on
 * them. Mouse, keyboard, menu and screen-reader input all end in choose, which filters the item
 * and calls onChoose. The displayed item changes only through showItem, so the owner must call
 * that once the choice has taken effect. Texts are looked up when they are needed, which lets a
 * change of language do with new titles and a repaint.
 */
#include "editor/panels/AuditionControl.h"

#include "editor/panels/Audition.h"
#include "editor/text/L10n.h"
#include "editor/widgets/Gui.h"
#include "editor/widgets/LumWidgets.h"
#include "editor/widgets/MenuKeys.h"

namespace
{
    // Lets assistive technology read and set the control's value as text. It holds a reference to
    // the control and goes through choose, so a value set this way obeys the same rules as a
    // click.
    class AuditionValue : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit AuditionValue (AuditionControl& c) : control (c) {}

        bool isReadOnly() const override { return false; }
        juce::String getCurrentValueAsString() const override { return control.getText(); }

        void setValueAsString (const juce::String& newValue) override
        {
            // The text must equal an item's text in the language in force; one that matches no
            // item changes nothing. The loop starts at Live, so "Frozen" cannot be set this way.
            for (int item = 0; item < Audition::kItemCount; ++item)
                if (Audition::itemText (item) == newValue)
                    control.choose (item);
        }

    private:
        AuditionControl& control;
    };
}

AuditionControl::AuditionControl()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    Lum::takesFocusFromKeyboardOnly (*this);
    applyLanguage();
}

AuditionControl::~AuditionControl() = default;

void AuditionControl::applyLanguage()
{
    setTitle (L10n::tr (Str::Audition));
    setDescription (L10n::tr (Str::AuditionHint));
    setHelpText (L10n::tr (Str::AuditionHint));
    repaint();
}

juce::String AuditionControl::getText() const
{
    return Audition::itemText (shown);
}

void AuditionControl::showItem (int item)
{
    if (item == shown)
        return;
    shown = item;
    repaint();
    // JUCE gives no handler while the component is not in a window, hence the test before
    // notifying.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

// Leaves the shown item alone: if the owner refuses the choice, the control goes on displaying the
// true state. kFrozenLive is negative and so is refused here; it can be displayed but not chosen.
void AuditionControl::choose (int item)
{
    if (item < 0 || item >= Audition::kItemCount || item == shown)
        return;
    if (onChoose)
        onChoose (item);
}

juce::PopupMenu AuditionControl::createMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader (L10n::tr (Str::Audition));
    for (int item = 0; item < Audition::kItemCount; ++item)
    {
        // PopupMenu reports 0 when it is dismissed, so ids start at 1: Live (item 0) has id 1 and
        // item 9 has id 10. While kFrozenLive is shown no item is ticked.
        menu.addItem (item + 1, Audition::itemText (item), true, item == shown);
        if (item == Audition::kLive)
            menu.addSeparator();
    }
    return menu;
}

void AuditionControl::showMenu()
{
    auto menu = createMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    // The call returns at once and the callback runs later, when the control may already have been
    // deleted along with its window. The SafePointer is then null and the result is dropped.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()),
                        [safe = juce::Component::SafePointer<AuditionControl> (this)] (int id) {
                            if (auto* control = safe.getComponent(); control != nullptr && id > 0)
                                control->choose (id - 1);
                        });
    Lum::addHomeAndEndToOpenMenu();
}

void AuditionControl::focusGained (FocusChangeType cause)
{
    Lum::FocusCue::focusChanged (*this, cause);
}

void AuditionControl::focusLost (FocusChangeType cause)
{
    Lum::FocusCue::focusChanged (*this, cause);
}

void AuditionControl::mouseDown (const juce::MouseEvent&)
{
    if (isEnabled())
        showMenu();
}

void AuditionControl::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void AuditionControl::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

bool AuditionControl::keyPressed (const juce::KeyPress& key)
{
    // A freeze of the live weather stands between Live and the first weather.
    const int from = juce::jmax (Audition::kLive, shown);

    // With kFrozenLive (-1) shown, from is 0: Up chooses Live and Down chooses item 1. At the ends
    // the result is clamped, so Down on item 9 gives min(9, 10) = 9, which choose ignores as
    // already shown.
    if (key.isKeyCode (juce::KeyPress::returnKey) || key.isKeyCode (juce::KeyPress::spaceKey))
        showMenu();
    else if (key.isKeyCode (juce::KeyPress::upKey) || key.isKeyCode (juce::KeyPress::leftKey))
        choose (shown < 0 ? Audition::kLive : juce::jmax (0, from - 1));
    else if (key.isKeyCode (juce::KeyPress::downKey) || key.isKeyCode (juce::KeyPress::rightKey))
        choose (juce::jmin (Audition::kItemCount - 1, from + 1));
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        choose (Audition::kLive);
    else if (key.isKeyCode (juce::KeyPress::endKey))
        choose (Audition::kItemCount - 1);
    else
        return false;
    // The key counts as used even when choose ignored the item, so an arrow pressed at either end
    // does not travel on to the parent.
    return true;
}

void AuditionControl::paint (juce::Graphics& g)
{
    const auto outer = getLocalBounds().toFloat().reduced (0.5f);
    // False for Live and for kFrozenLive alike; those two share the outlined look and differ in
    // text colour.
    const bool auditioning = shown > Audition::kLive;

    // A chosen weather is filled like a selected segment: it is not live.
    if (auditioning)
    {
        g.setColour (Gui::accent);
        g.fillRoundedRectangle (outer, 4.0f);
    }
    else
    {
        g.setColour (juce::Colour (hover ? 0x14ffffffu : 0x0fffffffu));
        g.fillRoundedRectangle (outer, 4.0f);
        g.setColour (Gui::line);
        g.drawRoundedRectangle (outer, 4.0f, 1.0f);
    }

    const auto textColour = auditioning ? Gui::ink : (shown == Audition::kLive ? Gui::textMain : Gui::textDim);
    auto area = getLocalBounds().toFloat().reduced (10.0f, 0.0f);
    // The arrow's strip is cut off before the text is drawn, so a long name is squeezed, down to
    // 0.8 of its width, instead of running under the arrow.
    const auto arrow = area.removeFromRight (10.0f);

    g.setColour (textColour);
    g.setFont (Gui::font (12.0f, true));
    g.drawFittedText (getText(), area.toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);

    juce::Path chevron;
    const float cx = arrow.getCentreX(), cy = arrow.getCentreY();
    // A triangle pointing down, 8 px wide and 5 px high.
    chevron.addTriangle (cx - 4.0f, cy - 2.0f, cx + 4.0f, cy - 2.0f, cx, cy + 3.0f);
    g.fillPath (chevron);

    if (Lum::FocusCue::showsRing (*this))
        Lum::drawFocusRing (g, *this, 4.0f, auditioning);
}

std::unique_ptr<juce::AccessibilityHandler> AuditionControl::createAccessibilityHandler()
{
    // Both actions open the menu, as a combo box is expected to; the value interface reports the
    // text and takes a new one.
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::comboBox,
        juce::AccessibilityActions()
            .addAction (juce::AccessibilityActionType::press, [this] { showMenu(); })
            .addAction (juce::AccessibilityActionType::showMenu, [this] { showMenu(); }),
        juce::AccessibilityHandler::Interfaces { std::make_unique<AuditionValue> (*this) });
}
