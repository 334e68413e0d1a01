/*
 * Opens the editor as a desktop window and works the audition menu through its accessibility
 * handler and the keyboard, checking on the processor which preset ends up frozen. Window messages
 * have to be pumped after opening or closing something before the result is looked at.
 */
#include "editor/panels/Audition.h"
#include "support/EditorTestKit.h"
#include "support/XErrorsLikeAHost.h"

#include <gtest/gtest.h>

#include <functional>

using EditorTestKit::pumpMessages;
using EditorTestKit::Rig;

// The audition menu in a real window, where screen readers and pop-up menus
// exist (run by scripts/check-editor-window.sh on a virtual display).
TEST (EditorWindow, AuditionMenuDescribesItselfAndOpensFromTheKeyboard)
{
    if (! EditorTestKit::hasDisplay())
        GTEST_SKIP() << "needs a display (run scripts/check-editor-window.sh)";

    Rig rig;
    L10n::setSetting (1);
    auto editor = rig.openEditor();
    // Comes before addToDesktop, so it is already in force when the window is created.
    behaveLikeAHostForXErrors();
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (50);
    editor->toggleSettings();
    auto& control = editor->getSettingsPanel().auditionControl;

    // JUCE creates no accessibility handler for a component without a native window, so the editor
    // must be on the desktop by now.
    auto* handler = control.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
    EXPECT_EQ (handler->getTitle(), "Audition weather");
    EXPECT_TRUE (handler->getDescription().isNotEmpty());
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getCurrentValueAsString(), "Live");
    value->setValueAsString ("Snow");
    EXPECT_EQ (rig.processor->getFrozenSnapshot().audition, "snow");
    EXPECT_EQ (value->getCurrentValueAsString(), "Snow");
    // A text that matches no item is ignored and the earlier choice stays.
    value->setValueAsString ("Sunshine");
    EXPECT_EQ (rig.processor->getFrozenSnapshot().audition, "snow");

    // Return opens the menu, as the screen reader's menu action does.
    for (const auto& open : std::initializer_list<std::function<void()>> {
             [&] { control.grabKeyboardFocus(); control.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); },
             [&] { handler->getActions().invoke (juce::AccessibilityActionType::showMenu); } })
    {
        open();
        pumpMessages (50);
        // Returns true just when a menu was open, which makes closing it the proof that it had
        // opened.
        EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
        pumpMessages (50);
    }
    // Dismissing the menu twice without picking must leave the choice as it was.
    EXPECT_EQ (rig.processor->getFrozenSnapshot().audition, "snow");
}
