#pragma once

#include "support/EditorTestKit.h"
#include "support/XErrorsLikeAHost.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// What the tests in real windows share: a component on the desktop, and keys
// and clicks as the window system delivers them. They run when a display is
// present (scripts/check-editor-window.sh gives them a virtual one).
namespace WindowTestKit
{
    inline void showOnDesktop (juce::Component& c)
    {
        behaveLikeAHostForXErrors();
        c.addToDesktop (0);
        c.setVisible (true);
        EditorTestKit::pumpMessages (50);
    }

    // A key as the window system delivers it: to the focused component,
    // then up through its parents; an unused Tab moves the focus.
    inline void press (juce::Component& window, int keyCode, juce::ModifierKeys modifiers = {})
    {
        ASSERT_NE (window.getPeer(), nullptr);
        window.getPeer()->handleKeyPress (juce::KeyPress (keyCode, modifiers, 0));
        EditorTestKit::pumpMessages (20);
    }

    // A left click as the window system delivers it, in the middle of c.
    inline void click (juce::Component& window, juce::Component& c)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = window.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
        peer->handleMouseEvent (mouse, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, now);
        peer->handleMouseEvent (mouse, at, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure, 0.0f, now + 1);
        peer->handleMouseEvent (mouse, at, {}, juce::MouseInputSource::defaultPressure, 0.0f, now + 2);
        EditorTestKit::pumpMessages (50);
    }
}

#define SKIP_WITHOUT_DISPLAY()         \
    if (! EditorTestKit::hasDisplay()) \
    GTEST_SKIP() << "needs a display (run scripts/check-editor-window.sh)"
