#include "editor/widgets/HoverTooltips.h"
#include "support/WindowTestKit.h"

using namespace EditorTestKit;
using namespace WindowTestKit;

// The tooltip window exists while the mouse moves over the component or a
// tip shows, and goes a while after the mouse has stopped: an open window
// nobody points at keeps no tooltip timer asking where the mouse is.
TEST (EditorWindow, TheTooltipWindowLivesOnlyWhileTheMouseMovesOrATipShows)
{
    SKIP_WITHOUT_DISPLAY();
    struct Tipped : juce::Component, juce::SettableTooltipClient
    {
    };
    juce::Component window;
    window.setSize (300, 200);
    Tipped child;
    child.setTooltip ("A tip");
    child.setBounds (100, 50, 100, 100);
    window.addAndMakeVisible (child);
    HoverTooltips tooltips (window, 100, 400);
    showOnDesktop (window);
    // Tips show only while the application is in front.
    window.setWantsKeyboardFocus (true);
    window.grabKeyboardFocus();
    pumpMessages (50);

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto move = [&] (juce::Point<float> at) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, juce::MouseInputSource::defaultPressure,
                                0.0f, juce::Time::currentTimeMillis());
        pumpMessages (20);
    };

    // Over a plain part of the window: there while moving, gone after.
    move ({ 20.0f, 20.0f });
    move ({ 22.0f, 20.0f });
    EXPECT_TRUE (tooltips.exists());
    pumpMessages (900);
    EXPECT_FALSE (tooltips.exists());

    // Resting on the child: its tip shows and the window stays with it.
    move ({ 150.0f, 100.0f });
    move ({ 151.0f, 100.0f });
    ASSERT_TRUE (tooltips.exists());
    pumpMessages (900);
    ASSERT_TRUE (tooltips.exists());
    EXPECT_TRUE (tooltips.window().isVisible());
    EXPECT_EQ (tooltips.window().getParentComponent(), &window);

    // Once the tip is gone, so is the window.
    tooltips.window().hideTip();
    move ({ 20.0f, 20.0f });
    pumpMessages (900);
    EXPECT_FALSE (tooltips.exists());
}
