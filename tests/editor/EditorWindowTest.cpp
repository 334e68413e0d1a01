#include "editor/widgets/Gui.h"
#include "support/EditorTestKit.h"
#include "support/Pictures.h"
#include "support/WindowTestKit.h"
#include "weather/FreezeCore.h"
#include "weather/WeatherPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// Tests that need real windows: they run when a display is present (the
// check-editor-window script runs them under a virtual X server).

using EditorTestKit::pumpMessages;
using EditorTestKit::Rig;
using WindowTestKit::press;
using WindowTestKit::showOnDesktop;

namespace
{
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
    juce::ignoreUnused (reachedSwitch); // disabled before any weather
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

namespace
{
    juce::Image snapshotOf (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    // How many pixels change when the control takes the focus, and how
    // strong the strongest change is (contrast of the new pixel to the old).
    std::pair<int, double> focusChange (const juce::Image& without, const juce::Image& with)
    {
        int changed = 0;
        double strongest = 1.0;
        for (int y = 0; y < without.getHeight(); ++y)
            for (int x = 0; x < without.getWidth(); ++x)
            {
                // Controls are drawn on the dark panel, so their pictures are
                // seen over it.
                const auto a = Gui::panelBg.overlaidWith (without.getPixelAt (x, y));
                const auto b = Gui::panelBg.overlaidWith (with.getPixelAt (x, y));
                if (a == b)
                    continue;
                ++changed;
                strongest = juce::jmax (strongest, Pictures::contrast (a, b));
            }
        return { changed, strongest };
    }
}

// Tab goes round every visible control and nothing else: with the settings
// closed, then open; and every stop shows a focus ring (a clear change of
// at least a control's outline), the switch in both of its states.
TEST (EditorWindow, TabVisitsVisibleControlsAndEachShowsAFocusRing)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    rig.server.serveFixtures();
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    rig.pass();
    editor->refresh();
    auto& settings = editor->getSettingsPanel();

    const auto tour = [&] (std::vector<juce::Component*> expected) {
        expected.front()->grabKeyboardFocus();
        pumpMessages (20);
        std::vector<juce::Component*> visited;
        for (int i = 0; i < (int) expected.size() * 2; ++i)
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            ASSERT_NE (focused, nullptr) << "stop " << i << " has no focus";
            EXPECT_TRUE (focused->isShowing()) << "stop " << i << " is not on screen";
            EXPECT_FALSE (editor->getLocalArea (focused, focused->getLocalBounds()).getIntersection (editor->getLocalBounds()).isEmpty());
            visited.push_back (focused);
            press (*editor, juce::KeyPress::tabKey);
        }
        for (auto* c : expected)
            EXPECT_NE (std::find (visited.begin(), visited.end(), c), visited.end()) << "a control was never reached";
        for (auto* c : visited)
            EXPECT_NE (std::find (expected.begin(), expected.end(), c), expected.end()) << "Tab stopped on something else";
    };

    tour ({ &editor->getSettingsButton(), &editor->getFooterLink() });

    editor->toggleSettings();
    std::vector<juce::Component*> controls { &settings.depthsButton, &settings.influenceRow.slider, &settings.mixRow.slider, &settings.freezeSwitch,
                                             &settings.auditionControl,
                                             &settings.cityEditor, &settings.setButton, &settings.autoButton,
                                             &settings.refreshButton, &settings.languageControl, &settings.closeButton,
                                             &editor->getSettingsButton(), &editor->getFooterLink() };
    tour (controls);

    // Each control, unfocused and focused, and the switch both off and on.
    for (bool switchOn : { false, true })
    {
        settings.freezeSwitch.setToggleState (switchOn, juce::dontSendNotification);
        for (auto* c : controls)
        {
            if (c == &settings.cityEditor)
                continue; // the text field's own caret and outline (JUCE's) mark it
            editor->getFooterLink().grabKeyboardFocus();
            if (c == &editor->getFooterLink())
                editor->getSettingsButton().grabKeyboardFocus();
            pumpMessages (20);
            const auto without = snapshotOf (*c);
            c->grabKeyboardFocus();
            pumpMessages (20);
            ASSERT_TRUE (c->hasKeyboardFocus (true));
            const auto with = snapshotOf (*c);
            const auto [changed, strongest] = focusChange (without, with);
            const int outline = juce::jmin (c->getWidth(), c->getHeight());
            EXPECT_GE (changed, outline) << "no visible ring on a control " << c->getWidth() << " wide";
            EXPECT_GE (strongest, 3.0) << "the ring is too faint on a control " << c->getWidth() << " wide, switch on: " << switchOn;
        }
    }

    // The depths page, which takes the settings' place: its ten sliders,
    // the reset and the close button, each with its ring.
    auto& depths = editor->getDepthsPanel();
    editor->openDepths();
    std::vector<juce::Component*> depthControls;
    for (auto& row : depths.rows)
        depthControls.push_back (&row.slider);
    for (auto* c : std::initializer_list<juce::Component*> { &depths.resetButton, &depths.closeButton, &editor->getSettingsButton(),
                                                             &editor->getFooterLink() })
        depthControls.push_back (c);
    tour (depthControls);
    for (auto* c : depthControls)
    {
        editor->getFooterLink().grabKeyboardFocus();
        if (c == &editor->getFooterLink())
            editor->getSettingsButton().grabKeyboardFocus();
        pumpMessages (20);
        const auto without = snapshotOf (*c);
        c->grabKeyboardFocus();
        pumpMessages (20);
        ASSERT_TRUE (c->hasKeyboardFocus (true));
        const auto [changed, strongest] = focusChange (without, snapshotOf (*c));
        EXPECT_GE (changed, juce::jmin (c->getWidth(), c->getHeight())) << "no visible ring on a depths control";
        EXPECT_GE (strongest, 3.0) << "the ring is too faint on a depths control";
    }
}

// Escape closes the panel from wherever the focus is inside it and gives
// the focus back to the settings button; Space and Return open it.
TEST (EditorWindow, EscapeClosesTheSettingsAndReturnsTheFocus)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    auto& settings = editor->getSettingsPanel();
    auto& button = editor->getSettingsButton();

    for (auto* inside : std::vector<juce::Component*> { &settings.mixRow.slider, &settings.cityEditor, &settings.refreshButton,
                                                        &settings.languageControl })
    {
        button.grabKeyboardFocus();
        press (*editor, inside == &settings.cityEditor ? juce::KeyPress::returnKey : juce::KeyPress::spaceKey);
        ASSERT_TRUE (settings.isVisible());
        inside->grabKeyboardFocus();
        pumpMessages (20);
        press (*editor, juce::KeyPress::escapeKey);
        EXPECT_FALSE (settings.isVisible());
        EXPECT_TRUE (button.hasKeyboardFocus (false));
    }

    // The close button returns the focus the same way.
    editor->toggleSettings();
    settings.closeButton.grabKeyboardFocus();
    press (*editor, juce::KeyPress::spaceKey);
    EXPECT_FALSE (settings.isVisible());
    EXPECT_TRUE (button.hasKeyboardFocus (false));

    // From the keyboard, the Depths button opens the page at its first
    // slider; Escape goes back to the Depths button, then closes the settings.
    auto& depths = editor->getDepthsPanel();
    editor->toggleSettings();
    settings.depthsButton.grabKeyboardFocus();
    press (*editor, juce::KeyPress::spaceKey);
    ASSERT_TRUE (depths.isVisible());
    EXPECT_TRUE (depths.rows[0].slider.hasKeyboardFocus (false));
    depths.rows[6].slider.grabKeyboardFocus();
    press (*editor, juce::KeyPress::endKey);
    EXPECT_FLOAT_EQ (rig.processor->apvts.getRawParameterValue ("depthThunder")->load(), 200.0f);
    press (*editor, juce::KeyPress::escapeKey);
    EXPECT_FALSE (depths.isVisible());
    ASSERT_TRUE (settings.isVisible());
    EXPECT_TRUE (settings.depthsButton.hasKeyboardFocus (false));
    press (*editor, juce::KeyPress::escapeKey);
    EXPECT_FALSE (settings.isVisible());
    EXPECT_TRUE (button.hasKeyboardFocus (false));
}

// The settings panel's own line and the meters reach screen readers.
TEST (EditorWindow, FeedbackAndMetersDescribeThemselves)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    editor->toggleSettings();
    auto& settings = editor->getSettingsPanel();
    settings.refreshButton.triggerClick();
    pumpMessages();

    auto* feedback = settings.feedbackLabel.getAccessibilityHandler();
    ASSERT_NE (feedback, nullptr);
    EXPECT_EQ (feedback->getRole(), juce::AccessibilityRole::label);
    ASSERT_NE (feedback->getValueInterface(), nullptr);
    EXPECT_EQ (feedback->getValueInterface()->getCurrentValueAsString(), "Refreshing the weather...");

    settings.setVisible (false);
    auto& panel = editor->getWeatherPanel();
    panel.meters[6] = 0.5f;
    int meters = 0;
    for (auto* child : panel.getChildren())
    {
        auto* handler = child->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_TRUE (handler->getTitle().contains (":")) << handler->getTitle();
        ASSERT_NE (handler->getValueInterface(), nullptr);
        if (handler->getTitle().startsWith ("Thunder"))
        {
            EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "50 %");
        }
        ++meters;
    }
    EXPECT_EQ (meters, 10);
}

namespace
{
    // The real panel, counting the paints its window asks of it.
    class CountingPanel : public WeatherPanel
    {
    public:
        void paint (juce::Graphics& g) override
        {
            ++paints;
            const auto clip = g.getClipBounds();
            largestClip = juce::jmax (largestClip, clip.getWidth() * clip.getHeight());
            WeatherPanel::paint (g);
        }
        int paints = 0;
        // The largest area one paint was asked for (its clip's bounds).
        int largestClip = 0;
    };

    // The weather panel on the editor's opaque background, on screen.
    struct PanelOnScreen
    {
        StratolumeAudioProcessorEditor::Content content;
        CountingPanel panel;

        explicit PanelOnScreen (const WeatherState& w)
        {
            content.setOpaque (true);
            content.setSize (600, 364);
            content.addAndMakeVisible (panel);
            panel.setBounds (16, 12, 568, 292);
            showOnDesktop (content);
            panel.placeName = "Fuchu";
            panel.statusText = "LIVE   updated 3 min ago";
            panel.weather = w;
            panel.dataState = 2;
            panel.dataArrived = true;
        }
        ~PanelOnScreen() { content.removeFromDesktop(); }
    };

    int paintsWithin (CountingPanel& panel, int ms)
    {
        const int before = panel.paints;
        pumpMessages (ms);
        return panel.paints - before;
    }
}

// On screen, a sky where nothing moves (clear, calm, by day, settled meters)
// is not repainted at all; a new text, a meter or weather that moves repaints.
TEST (EditorWindow, AStillSkyRepaintsOnlyWhenSomethingChanges)
{
    SKIP_WITHOUT_DISPLAY();
    StratolumeAudioProcessorEditor::Content content;
    content.setOpaque (true);
    content.setSize (600, 364);
    CountingPanel panel;
    content.addAndMakeVisible (panel);
    panel.setBounds (16, 12, 568, 292);
    showOnDesktop (content);

    WeatherState still;
    still.wind = 0.0f;
    still.cloud = 0.0f;
    still.temperature = 20.0f;
    panel.placeName = "Fuchu";
    panel.statusText = "LIVE   updated 3 min ago";
    panel.meters.fill (0.3f);
    panel.weather = still;
    panel.dataState = 2;
    panel.dataArrived = true;

    // The veil fades and the meters settle within about two seconds.
    pumpMessages (2500);
    ASSERT_FALSE (panel.isAnimating());
    EXPECT_EQ (paintsWithin (panel, 1000), 0) << "a still sky is not repainted";

    panel.statusText = "LIVE   updated 4 min ago";
    EXPECT_GE (paintsWithin (panel, 400), 1) << "a new status line is shown";
    EXPECT_EQ (paintsWithin (panel, 1000), 0);

    panel.weather.temperature = 21.0f;
    EXPECT_GE (paintsWithin (panel, 400), 1) << "a new temperature is shown";
    EXPECT_EQ (paintsWithin (panel, 1000), 0);

    panel.meters[2] = 0.8f;
    EXPECT_GE (paintsWithin (panel, 400), 3) << "the meter rises over several frames";
    pumpMessages (1500);
    EXPECT_EQ (paintsWithin (panel, 1000), 0) << "and rests";

    // Clouds on a windless day drift by a few pixels a second: the panel
    // repaints when their sky clock moves on (at most about 17 times a
    // second), not on every tick of its 30-a-second timer.
    panel.weather.cloud = 80.0f;
    panel.dataArrived = true; // straight to the cloudy sky, without easing in
    pumpMessages (500);
    ASSERT_TRUE (panel.isAnimating());
    const int cloudyPaints = paintsWithin (panel, 1000);
    EXPECT_GE (cloudyPaints, 3) << "the clouds move on";
    EXPECT_LE (cloudyPaints, 20) << "but not a frame a tick";

    // Rain moves: the panel animates again, about 30 frames a second.
    panel.weather.rain = 4.0f;
    EXPECT_GE (paintsWithin (panel, 1000), 10);
    EXPECT_TRUE (panel.isAnimating());

    content.removeFromDesktop();
}

// In the editor a still sky takes no ticks of its own: the editor's poll,
// which brings every change, starts them again, so a change of the weather
// in force is still drawn within a poll and a frame.
TEST (EditorWindow, AStillSkyInTheEditorTicksOnlyForAChange)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    FreezeCore::Snapshot snapshot;
    snapshot.valid = true;
    snapshot.name = "Fuchu";
    snapshot.weather.wind = 0.0f;
    snapshot.weather.gust = 0.0f;
    snapshot.weather.cloud = 0.0f;
    rig.processor->applyFrozen (snapshot);
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    auto& panel = editor->getWeatherPanel();

    // Every tick moves the time since the last strike on.
    const auto ticksWithin = [&panel] (int ms) {
        const float before = panel.getSinceStrike();
        pumpMessages (ms);
        return panel.getSinceStrike() != before;
    };
    // (The sky moves as the editor opens, so its poll rode on the ticks
    // first: the change below shows only if it polls on its own again.)
    pumpMessages (2500);
    ASSERT_FALSE (panel.isAnimating());
    EXPECT_FALSE (ticksWithin (500)) << "a still sky is not ticked";

    // A new place name: a text alone, the sky stays still.
    snapshot.name = "Tokyo";
    rig.processor->applyFrozen (snapshot);
    EXPECT_TRUE (ticksWithin (400)) << "a new text is drawn";
    EXPECT_EQ (panel.placeName, "Tokyo");
    pumpMessages (200);
    EXPECT_FALSE (ticksWithin (500)) << "and the sky rests again";

    snapshot.weather.rain = 4.0f;
    rig.processor->applyFrozen (snapshot);
    pumpMessages (400);
    EXPECT_TRUE (panel.isAnimating()) << "the rain falls";

    // While the sky moves the poll rides on its ticks: a change still
    // shows within a poll or two.
    snapshot.name = "Sapporo";
    rig.processor->applyFrozen (snapshot);
    pumpMessages (400);
    EXPECT_EQ (panel.placeName, "Sapporo");

    editor->removeFromDesktop();
}

// The sky repaints only the tiles where something moves: a lone cloud
// drifting over a clear sky asks for a small part of the panel, never all.
TEST (EditorWindow, OnlyWhereTheSkyMovesIsRepainted)
{
    SKIP_WITHOUT_DISPLAY();
    WeatherState oneCloud;
    oneCloud.wind = 0.5f;   // no wind streaks
    oneCloud.cloud = 10.0f; // the first cloud slot, part way in
    PanelOnScreen screen (oneCloud);
    auto& panel = screen.panel;
    pumpMessages (2500);
    ASSERT_TRUE (panel.isAnimating());

    panel.largestClip = 0;
    const int paints = paintsWithin (panel, 1000);
    EXPECT_GE (paints, 3) << "the cloud moves on";
    EXPECT_GT (panel.largestClip, 0);
    EXPECT_LT (panel.largestClip, panel.getWidth() * panel.getHeight() / 4) << "only around the cloud";
}

// Under the open settings panel (opaque, over the whole weather panel) the
// sky is neither repainted nor drawn, even in a storm; closing the settings
// shows it moving again.
TEST (EditorWindow, NothingIsDrawnUnderTheOpenSettings)
{
    SKIP_WITHOUT_DISPLAY();
    {
        Rig rig;
        auto editor = rig.openEditor();
        for (juce::Component* cover : { (juce::Component*) &editor->getSettingsPanel(), (juce::Component*) &editor->getDepthsPanel() })
        {
            EXPECT_TRUE (cover->isOpaque()) << "it paints every pixel of its bounds";
            EXPECT_TRUE (cover->getBounds().contains (editor->getWeatherPanel().getBounds()));
            EXPECT_EQ (cover->getParentComponent(), editor->getWeatherPanel().getParentComponent());
        }
    }

    PanelOnScreen screen (*WeatherPresets::find ("worst"));
    auto& panel = screen.panel;
    // An opaque cover over the panel, as the settings panel is.
    struct Cover : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    } cover;
    cover.setOpaque (true);
    screen.content.addChildComponent (cover);
    cover.setBounds (panel.getBounds());
    pumpMessages (2500);
    ASSERT_TRUE (panel.isAnimating());
    EXPECT_GE (paintsWithin (panel, 500), 10) << "the storm moves";

    cover.setVisible (true);
    pumpMessages (100);
    EXPECT_EQ (paintsWithin (panel, 1000), 0) << "nothing is drawn under the cover";

    cover.setVisible (false);
    EXPECT_GE (paintsWithin (panel, 500), 10) << "and the storm shows again";
}
