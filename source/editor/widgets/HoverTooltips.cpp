/*
 * Creates the tooltip window on the first mouse movement over the parent and removes it after a
 * quiet spell. Mouse events refresh lastMoveMs, and a timer that runs only while the window exists
 * compares it with lingerMs.
 */
#include "editor/widgets/HoverTooltips.h"

HoverTooltips::HoverTooltips (juce::Component& p, int delay, int linger) : parent (p), delayMs (delay), lingerMs (linger)
{
    parent.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    parent.removeMouseListener (this);
}

juce::TooltipWindow& HoverTooltips::window()
{
    if (tips == nullptr)
    {
        tips = std::make_unique<juce::TooltipWindow> (&parent, delayMs);
        // Drawn by the look-and-feel with rounded corners over the sky.
        tips->setOpaque (false);
        lastMoveMs = juce::Time::getMillisecondCounter();
        startTimer (juce::jmax (10, lingerMs / 3));
    }
    return *tips;
}

void HoverTooltips::moved()
{
    window();
    lastMoveMs = juce::Time::getMillisecondCounter();
}

void HoverTooltips::timerCallback()
{
    if (tips == nullptr || tips->isVisible())
        return;
    // Unsigned subtraction stays right when the millisecond counter wraps round to zero.
    if (juce::Time::getMillisecondCounter() - lastMoveMs >= (juce::uint32) lingerMs)
    {
        stopTimer();
        tips.reset();
    }
}
