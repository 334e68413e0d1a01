#pragma once

#include "editor/widgets/FocusCue.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's own small widgets. Each reacts to the mouse and the keyboard
// the way JUCE's stock widgets do and describes itself to screen readers.
namespace Lum
{
    // A translucent chip button with an optional close cross and a label.
    class IconButton : public juce::Button
    {
    public:
        // The font of the label beside the icon.
        static juce::Font textFont();

        enum Icon
        {
            none = 0,
            close = 1
        };

        explicit IconButton (Icon icon);
        ~IconButton() override;

        // 28 for an empty label, otherwise the label's width rounded up plus 28.
        int getIdealWidth() const;

        // Return and Space click, as for JUCE's buttons.
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }
        void focusLost (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }

        const Icon icon;
        juce::String label; // owners assign it and repaint

    protected:
        void paintButton (juce::Graphics&, bool over, bool down) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    };

    // Right-aligned text that opens a web page when clicked.
    class LinkText : public juce::Component
    {
    public:
        LinkText (const juce::String& text, const juce::String& url);
        ~LinkText() override;

        // The font of the link's text.
        static juce::Font textFont();

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }
        void focusLost (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }

        void open() const;

        juce::String text;
        juce::String url;
        bool hover = false;

    private:
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    };

    // A row of segments of which one is selected.
    class Segmented : public juce::Component
    {
    public:
        Segmented();
        ~Segmented() override;

        // The font of the items.
        static juce::Font textFont();

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }
        void focusLost (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }

        // The segment under x for a control of the given width and count.
        static int indexAt (int x, int width, int count);

        // Selects index as a user's choice would: a change repaints and calls
        // onChange; the same index or one out of range does nothing.
        void choose (int index);

        std::function<void (int)> onChange;
        juce::StringArray items;
        int selected = 0;
        int hover = -1;

    private:
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    };

    // An on/off pill switch; its state is the button's toggle state.
    class Switch : public juce::Button
    {
    public:
        Switch();
        ~Switch() override;

        // Return and Space toggle.
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }
        void focusLost (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }

    protected:
        void paintButton (juce::Graphics&, bool over, bool down) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    };

    // A text button that Space presses as well as Return, like every other
    // button of the editor.
    class PushButton : public juce::TextButton
    {
    public:
        PushButton();
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }
        void focusLost (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }
    };

    // A slider that redraws when it gains or loses the keyboard focus, so its
    // focus ring shows at once, and that answers the keys a slider should:
    // the arrows a step, Page Up and Page Down a tenth of the range, Home and
    // End its ends.
    class Slider : public juce::Slider
    {
    public:
        Slider();
        // Page Up and Page Down move by this much; a tenth of the range when
        // not set.
        void setPageStep (double step) { pageStep = step; }
        bool keyPressed (const juce::KeyPress&) override;
        void focusGained (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }
        void focusLost (FocusChangeType cause) override { FocusCue::focusChanged (*this, cause); }

    private:
        double pageStep = 0.0;
    };

    void takesFocusFromKeyboardOnly (juce::Component&);

    // The focus ring, drawn just inside the component's bounds: in the
    // accent over dark fills, in ink inside an accent fill (onAccent), so it
    // keeps 3:1 against what it lies on. Its width is focusRingWidth.
    void drawFocusRing (juce::Graphics&, const juce::Component&, float cornerSize, bool onAccent = false);

    // One device pixel in the component's own pixels where the window is
    // drawn smaller than designed, else one of its own pixels.
    float devicePixel (juce::Graphics&);
    // 2.5 of those: at least two whole device pixels wherever the ring falls
    // on the pixel grid.
    float focusRingWidth (juce::Graphics&);
}
