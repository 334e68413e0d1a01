#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The tooltip window of one editor, there only while the mouse moves over
// it or a tip shows. The framework's tooltip window asks the display server
// where the mouse is eight times a second for as long as it exists, and as a
// listener to the whole desktop makes it ask ten times more: an open window
// that nobody points at would pay that all the time.
class HoverTooltips : private juce::MouseListener, private juce::Timer
{
public:
    // Tips are shown inside parent (drawn with its look and scale) after the
    // pointer rests delayMs on a component with a tooltip; the window goes
    // lingerMs after the last movement of the mouse while no tip shows.
    HoverTooltips (juce::Component& parent, int delayMs, int lingerMs = 3000);
    ~HoverTooltips() override;

    // The window, made now when there is none.
    juce::TooltipWindow& window();
    bool exists() const noexcept { return tips != nullptr; }

private:
    void mouseEnter (const juce::MouseEvent&) override { moved(); }
    void mouseMove (const juce::MouseEvent&) override { moved(); }
    void mouseDrag (const juce::MouseEvent&) override { moved(); }
    void moved();
    void timerCallback() override;

    juce::Component& parent;
    const int delayMs, lingerMs;
    std::unique_ptr<juce::TooltipWindow> tips;
    juce::uint32 lastMoveMs = 0;
};
