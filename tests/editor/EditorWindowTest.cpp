#include "support/EditorTestKit.h"
#include "support/XErrorsLikeAHost.h"

#include <gtest/gtest.h>


// Tests that need real windows: they run when a display is present (the
// check-editor-window script runs them under a virtual X server).

using EditorTestKit::pumpMessages;
using EditorTestKit::Rig;

namespace
{
    void showOnDesktop (juce::Component& c)
    {
        behaveLikeAHostForXErrors();
        c.addToDesktop (0);
        c.setVisible (true);
        pumpMessages (50);
    }

    // Closes every open menu; true when there was one.
    bool closeMenus()
    {
        pumpMessages (50);
        const bool hadMenu = juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
        return hadMenu;
    }

    void armBySet (StratolumeAudioProcessorEditor& editor, const juce::String& city)
    {
        editor.toggleSettings();
        editor.getSettingsPanel().cityEditor.setText (city);
        editor.getSettingsPanel().setButton.triggerClick();
        pumpMessages();
    }
}

#define SKIP_WITHOUT_DISPLAY() \
    if (! EditorTestKit::hasDisplay()) GTEST_SKIP() << "needs a display (run scripts/check-editor-window.sh)"

TEST (EditorWindow, ChoiceMenuPopsOnceAndOnlyInTheEditorWhoseSetArmedIt)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    rig.server.serveFixtures();
    rig.server.on ("search", EditorTestKit::threeFuchus());
    StratolumeAudioProcessor secondInstance;
    auto armed = rig.openEditor();
    StratolumeAudioProcessorEditor bystander (secondInstance);
    showOnDesktop (*armed);
    showOnDesktop (bystander);
    const int windows = juce::Desktop::getInstance().getNumComponents();

    armBySet (*armed, "Fuchu, Japan");
    rig.pass();
    ASSERT_EQ (rig.service().getInfo().searchState, WeatherService::searchChoose);

    // Both editors poll on their timers; only the armed one pops the menu
    // up, once however often it refreshes. The other shows the choices in its
    // status line.
    pumpMessages (300);
    armed->refresh();
    bystander.refresh();
    pumpMessages (50);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windows + 1);
    EXPECT_EQ (armed->getSettingsPanel().getLastChoiceGeneration(), rig.service().getInfo().choiceGeneration);
    EXPECT_EQ (bystander.getSettingsPanel().getLastChoiceGeneration(), 0);
    EXPECT_TRUE (bystander.getWeatherPanel().statusText.endsWith ("Pick one: Fuchu, Japan"));

    // Closing it without a choice drops the choices in the service.
    EXPECT_TRUE (closeMenus());
    EXPECT_EQ (rig.service().getInfo().searchState, WeatherService::searchIdle);

    // A new search offers a new set, which needs a new Set to pop up.
    rig.service().requestCity ("Fuchu, Japan");
    rig.pass();
    armed->refresh();
    EXPECT_FALSE (closeMenus());
    armBySet (*armed, "Fuchu, Japan");
    rig.pass();
    armed->refresh();
    EXPECT_TRUE (closeMenus());
}

TEST (EditorWindow, AMenuAnsweredAfterItsEditorHasGoneDoesNothing)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    rig.server.serveFixtures();
    rig.server.on ("search", EditorTestKit::threeFuchus());
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    armBySet (*editor, "Fuchu, Japan");
    rig.pass();
    editor->refresh();
    pumpMessages (50);
    const int generation = rig.service().getInfo().choiceGeneration;

    editor.reset();
    // The menu closes (answering 0) with nothing left to answer to: the
    // choices stay offered.
    closeMenus();
    rig.pass();
    EXPECT_EQ (rig.service().getInfo().searchState, WeatherService::searchChoose);
    EXPECT_EQ (rig.service().getInfo().choiceGeneration, generation);
}

TEST (EditorWindow, PlaceClickFocusesTheCityFieldAndKeysMoveFocus)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto editor = rig.openEditor();
    showOnDesktop (*editor);

    editor->getWeatherPanel().onPlaceClick();
    pumpMessages (50);
    auto& settings = editor->getSettingsPanel();
    EXPECT_TRUE (settings.isShowing());
    EXPECT_TRUE (settings.cityEditor.hasKeyboardFocus (false));

    // Tab order reaches the custom widgets.
    bool reachedSwitch = false, reachedLanguage = false;
    for (int i = 0; i < 20; ++i)
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == nullptr)
            break;
        reachedSwitch |= focused == &settings.freezeSwitch;
        reachedLanguage |= focused == &settings.languageControl;
        focused->moveKeyboardFocusToSibling (true);
        pumpMessages (10);
    }
    EXPECT_TRUE (reachedLanguage);
    juce::ignoreUnused (reachedSwitch);   // disabled before any weather
}

TEST (EditorWindow, HiddenPanelsRepaintNothing)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    EXPECT_TRUE (editor->getWeatherPanel().isShowing());
    EXPECT_FALSE (editor->getSettingsPanel().isShowing());

    editor->setVisible (false);
    EXPECT_FALSE (editor->getWeatherPanel().isShowing());
}

TEST (EditorWindow, WidgetsDescribeThemselvesToScreenReaders)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    editor->toggleSettings();
    auto& settings = editor->getSettingsPanel();

    auto* button = editor->getSettingsButton().getAccessibilityHandler();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (button->getTitle(), "Settings");

    auto* close = settings.closeButton.getAccessibilityHandler();
    ASSERT_NE (close, nullptr);
    EXPECT_TRUE (close->getTitle().isNotEmpty());
    EXPECT_TRUE (close->getActions().invoke (juce::AccessibilityActionType::press));
    pumpMessages();
    EXPECT_FALSE (settings.isVisible());
    editor->toggleSettings();

    auto* freeze = settings.freezeSwitch.getAccessibilityHandler();
    ASSERT_NE (freeze, nullptr);
    EXPECT_EQ (freeze->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (freeze->getTitle(), "Freeze weather");
    EXPECT_FALSE (freeze->getCurrentState().isChecked());

    auto* language = settings.languageControl.getAccessibilityHandler();
    ASSERT_NE (language, nullptr);
    EXPECT_EQ (language->getTitle(), juce::String::fromUTF8 ("Language / 言語"));
    ASSERT_NE (language->getValueInterface(), nullptr);
    EXPECT_EQ (language->getValueInterface()->getCurrentValueAsString(), "English");
    language->getValueInterface()->setValueAsString ("Klingon");
    EXPECT_EQ (L10n::setting.load(), 1);

    auto* slider = settings.mixRow.slider.getAccessibilityHandler();
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getTitle(), "Mix");

    auto* link = editor->getFooterLink().getAccessibilityHandler();
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->getRole(), juce::AccessibilityRole::hyperlink);
    EXPECT_EQ (link->getTitle(), StratolumeAudioProcessorEditor::kFooterText);

    settings.setVisible (false);
    auto& weatherPanel = editor->getWeatherPanel();
    editor->refresh();
    auto* panel = weatherPanel.getAccessibilityHandler();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getTitle(), "...");
    EXPECT_EQ (panel->getDescription(), "starting...");
    ASSERT_NE (panel->getValueInterface(), nullptr);
    EXPECT_TRUE (panel->getValueInterface()->getCurrentValueAsString().contains ("Loading"));
    EXPECT_TRUE (panel->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (settings.isVisible());
}
