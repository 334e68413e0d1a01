#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Focus rings for keyboard users only: a ring shows on the focused control
// while the last thing the user did was press a key; a mouse press anywhere
// hides it until the next key. Process-wide, message thread only.
namespace Lum::FocusCue
{
    bool keyboardInUse();
    // Each repaints the focused component when it changes what it shows.
    void noteKeyboard();
    void noteMouse();

    // True while c has the keyboard focus and the keyboard is in use.
    bool showsRing (const juce::Component& c);

    // Records every key that reaches c (its listeners hear keys before it
    // does, whether it uses them or not). For every focusable control.
    void watchKeys (juce::Component& c);

    // What a control does when it gains or loses the focus: repaints, and a
    // focus that Tab brought counts as keyboard use.
    void focusChanged (juce::Component& c, juce::Component::FocusChangeType cause);

    // Hears every mouse press in the process while it exists.
    class MouseWatch : private juce::MouseListener
    {
    public:
        MouseWatch();
        ~MouseWatch() override;

    private:
        void mouseDown (const juce::MouseEvent&) override;
    };
}

namespace Lum
{
    // The order Tab visits controls in: as they are read, row by row from the
    // top and left to right along a row, where a row is the controls whose
    // middles lie beside the first one's (a switch centred beside a taller
    // menu is in its row). Within each parent, as JUCE's own traverser goes.
    class ReadingOrderTraverser : public juce::ComponentTraverser
    {
    public:
        juce::Component* getDefaultComponent (juce::Component* parent) override;
        juce::Component* getNextComponent (juce::Component* current) override;
        juce::Component* getPreviousComponent (juce::Component* current) override;
        std::vector<juce::Component*> getAllComponents (juce::Component* parent) override;

        // The children in reading order.
        static std::vector<juce::Component*> inReadingOrder (std::vector<juce::Component*> children);

    private:
        juce::Component* step (juce::Component* current, int direction);
    };

    // Lets Home and End move to the first and the last item of the pop-up
    // menu that has just opened (JUCE's menus know only the arrows).
    void addHomeAndEndToOpenMenu();
}
