#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

    // Hears every mouse press inside top and its children: for the editor
    // and each popup menu's window. (A listener to the whole desktop would
    // make the framework ask the display server where the mouse is ten
    // times a second for as long as the window is open.)
    void watchMouse (juce::Component& top);
}
