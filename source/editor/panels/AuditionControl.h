#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The settings panel's audition menu, in the style of the Lum widgets: a
// drop-down that reads "Live" or the weather being auditioned and offers
// Live and every preset. It shows the processor's state (showItem) and
// reports a user's choice (onChoose); it changes nothing by itself.
// Keyboard: Return or Space opens the menu, the arrows, Home and End choose
// directly (and Home and End go to the ends of the open menu). Screen readers see a combo box whose value is the shown text.
class AuditionControl : public juce::Component
{
public:
    AuditionControl();
    ~AuditionControl() override;

    // The texts of the language in force.
    void applyLanguage();

    // The item (Audition::kLive, a weather 1..9, or kFrozenLive) that the
    // processor is in; repaints and tells screen readers when it changes.
    void showItem (int item);
    int getShownItem() const noexcept { return shown; }
    juce::String getText() const;

    // An item chosen as a user would: onChoose when it differs from the one
    // shown; nothing for an item out of range.
    void choose (int item);

    // The menu of items, the shown one ticked; ids are item + 1.
    juce::PopupMenu createMenu() const;
    void showMenu();

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    std::function<void (int)> onChoose;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    int shown = 0;
    bool hover = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionControl)
};
