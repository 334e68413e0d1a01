/*
 * Keeps one process-wide flag for whether the last input was a key or a mouse press, and shows
 * focus rings from it. Shared key and mouse watchers set the flag, and each change repaints the
 * focused component so that its ring appears or goes at once. Controls register through watchKeys
 * and ask showsRing while painting.
 */
#include "editor/widgets/FocusCue.h"

namespace Lum::FocusCue
{
    namespace
    {
        bool keyboard = false;

        void repaintFocused()
        {
            if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                focused->repaint();
        }

        class KeyWatcher : public juce::KeyListener
        {
        public:
            bool keyPressed (const juce::KeyPress&, juce::Component*) override
            {
                // Returning false lets the key travel on to the control, so watching never uses it
                // up.
                noteKeyboard();
                return false;
            }
        };

        KeyWatcher& keyWatcher()
        {
            // Stateless and never destroyed: components may outlive any owner.
            static auto* watcher = new KeyWatcher();
            return *watcher;
        }
    }

    bool keyboardInUse() { return keyboard; }

    void noteKeyboard()
    {
        // Only a change of state repaints, so steady typing costs nothing here.
        if (! keyboard)
        {
            keyboard = true;
            repaintFocused();
        }
    }

    void noteMouse()
    {
        if (keyboard)
        {
            keyboard = false;
            repaintFocused();
        }
    }

    bool showsRing (const juce::Component& c)
    {
        return keyboard && c.hasKeyboardFocus (false);
    }

    void watchKeys (juce::Component& c)
    {
        // Removing first keeps a single registration however often a control is passed in.
        c.removeKeyListener (&keyWatcher());
        c.addKeyListener (&keyWatcher());
    }

    void focusChanged (juce::Component& c, juce::Component::FocusChangeType cause)
    {
        if (cause == juce::Component::focusChangedByTabKey)
            noteKeyboard();
        c.repaint();
    }

    void watchMouse (juce::Component& top)
    {
        class MouseWatcher : public juce::MouseListener
        {
        public:
            void mouseDown (const juce::MouseEvent&) override { noteMouse(); }
        };
        // Stateless and never destroyed, as the key watcher.
        static auto* watcher = new MouseWatcher();
        // Removed first so that repeated calls register once; true includes all nested children.
        top.removeMouseListener (watcher);
        top.addMouseListener (watcher, true);
    }
}
