/*
 * Tests the settings panel from its pixel layout up to its work with a real processor and weather
 * service. Rules that need no panel (layout, the choice menu, feedback texts) are checked on
 * hand-made values; the rest goes through a Rig, whose test server supplies the answers. A click
 * is only queued, so pumpMessages must run before its effect can be seen, and the service takes up
 * a request in the next rig.pass(). Panels made without an editor have nobody polling for them, so
 * these tests hand them the new service info themselves.
 */
#include "editor/panels/SettingsPanel.h"
#include "editor/panels/SettingsLayout.h"
#include "editor/widgets/ReadingOrderTraverser.h"
#include "support/EditorTestKit.h"
#include "support/Pictures.h"

#include <gtest/gtest.h>

using EditorTestKit::pumpMessages;
using EditorTestKit::Rig;

namespace
{
    using Pictures::paintOf;

    // How many pixels of the city field differ between two pictures of the
    // panel, right of where a first typed letter would stand.
    int hintDifference (SettingsPanel& panel, const juce::Image& a, const juce::Image& b)
    {
        // Works out the hint's place from the field's own bounds and border, so the count follows
        // the field if the layout moves it.
        const auto area = SettingsLayout::hintArea (panel.cityEditor.getBounds(), panel.cityEditor.getBorder().getLeft());
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX() + 15; x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;
        // 0 means the hint looks the same in both pictures; a large count means it appears in only
        // one of them.
        return count;
    }
}

TEST (SettingsPanelLayout, ChildrenAtTheDesignSize)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);
    // The expected rectangles below hold for this size only.
    panel.setBounds (0, 0, 568, 292);

    struct Case
    {
        const char* what;
        juce::Component& c;
        juce::Rectangle<int> expected;
    };
    // The right edge is 548, 20 in from 568: the close button ends at 520 + 28 and the city row at
    // 474 + 74. That row fills its width with gaps of 6: 20 + 280 + 6 = 306, 306 + 64 + 6 = 376,
    // 376 + 92 + 6 = 474. The freeze switch is 22 high in a row of 26, so it starts 2 lower than
    // its label, at 106.
    const Case cases[] {
        { "close", panel.closeButton, { 520, 14, 28, 28 } },
        { "depths", panel.depthsButton, { 400, 14, 110, 28 } },
        { "influence label", panel.influenceRow.label, { 20, 48, 140, 26 } },
        { "influence slider", panel.influenceRow.slider, { 160, 48, 388, 26 } },
        { "mix label", panel.mixRow.label, { 20, 76, 140, 26 } },
        { "mix slider", panel.mixRow.slider, { 160, 76, 388, 26 } },
        { "freeze label", panel.freezeLabel, { 20, 104, 140, 26 } },
        { "freeze switch", panel.freezeSwitch, { 160, 106, 40, 22 } },
        { "audition", panel.auditionControl, { 398, 104, 150, 26 } },
        { "freeze hint", panel.freezeHint, { 160, 130, 388, 34 } },
        { "location label", panel.locationLabel, { 20, 172, 110, 20 } },
        { "place label", panel.placeLabel, { 130, 172, 418, 20 } },
        { "city field", panel.cityEditor, { 20, 196, 280, 30 } },
        { "set", panel.setButton, { 306, 196, 64, 30 } },
        { "auto", panel.autoButton, { 376, 196, 92, 30 } },
        { "refresh", panel.refreshButton, { 474, 196, 74, 30 } },
        { "feedback", panel.feedbackLabel, { 20, 227, 528, 18 } },
        { "language label", panel.languageLabel, { 20, 249, 140, 30 } },
        { "language control", panel.languageControl, { 160, 249, 270, 30 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c.getBounds(), c.expected) << c.what;

    // The panel's computed indent must be the one the text field really uses, or typed text and
    // hint would stand at different heights.
    EXPECT_EQ (panel.getCityTopIndent(), 6);
    EXPECT_EQ (panel.cityEditor.getTopIndent(), 6);
    EXPECT_EQ (panel.cityEditor.getLeftIndent(), 10);
    // The hint has to start where typed text does: 31 is the field's 20 plus 11, of which 10 are
    // the left indent.
    EXPECT_EQ (SettingsLayout::hintArea (panel.cityEditor.getBounds(), panel.cityEditor.getBorder().getLeft()),
               juce::Rectangle<int> (31, 196, 263, 30));
    EXPECT_EQ (SettingsLayout::versionArea (568, 292), juce::Rectangle<int> (448, 252, 100, 30));

    // A narrow panel never produces negative sizes.
    const auto tiny = SettingsLayout::compute (30, 20);
    EXPECT_GE (tiny.cityEditor.getWidth(), 0);
    EXPECT_GE (tiny.languageControl.getWidth(), 0);
    // Too little height for the text also ends at 0, not at a negative indent.
    EXPECT_EQ (SettingsLayout::cityTopIndent (10, 1, 1, 13.0f), 0);
}

TEST (SettingsPanelSliders, BoundToTheParametersAndNotTypable)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);
    for (auto* row : { &panel.influenceRow, &panel.mixRow })
    {
        // Both parameters start at 100 %, which is also the value a double click returns to.
        EXPECT_EQ (row->slider.getTextFromValue (row->slider.getValue()), "100 %");
        EXPECT_FALSE (row->slider.isTextBoxEditable());
        EXPECT_TRUE (row->slider.isDoubleClickReturnEnabled());
        EXPECT_EQ (row->slider.getDoubleClickReturnValue(), 100.0);
        EXPECT_TRUE (row->slider.getWantsKeyboardFocus());
    }

    // The synchronous notification makes the parameter follow before the next line reads it.
    panel.mixRow.slider.setValue (42.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.processor->apvts.getRawParameterValue ("mix")->load(), 42.0f);
    EXPECT_EQ (panel.mixRow.slider.getTextFromValue (42.0), "42 %");

    // The host side speaks in 0 to 1, the slider in percent: 0.25 of the range 0 to 100 has to
    // show as 25.
    rig.processor->apvts.getParameter ("influence")->setValueNotifyingHost (0.25f);
    pumpMessages();
    EXPECT_DOUBLE_EQ (panel.influenceRow.slider.getValue(), 25.0);
}

TEST (SettingsPanelCity, SetAndReturnSendTheTrimmedCityAndArmTheMenu)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);
    panel.setBounds (0, 0, 568, 292);

    // Blanks only: nothing is sent, nothing armed.
    panel.cityEditor.setText ("   ");
    panel.setButton.triggerClick();
    pumpMessages();
    // A deadline of 0 means that the choice menu is not armed.
    EXPECT_EQ (panel.getChoiceDeadline(), 0u);

    // Taken before the click, so the deadline, set 30000 ms after the moment of the click, must
    // lie between this time and the time read afterwards, each plus 30000. No fixed delay has to
    // be assumed.
    const auto before = juce::Time::getMillisecondCounter();
    panel.cityEditor.setText ("  Fuchu, Tokyo  ");
    panel.setButton.triggerClick();
    pumpMessages();
    const auto deadline = panel.getChoiceDeadline();
    EXPECT_GE (deadline, before + 30000u);
    EXPECT_LE (deadline, juce::Time::getMillisecondCounter() + 30000u);
    // Blanks are not removed from the field itself: the user's text stays as typed.
    EXPECT_EQ (panel.cityEditor.getText(), "  Fuchu, Tokyo  ");

    // Return in the field does the same as Set, blanks included.
    SettingsPanel other (*rig.processor);
    other.setBounds (0, 0, 568, 292);
    other.cityEditor.setText (" ");
    // The key goes straight to the field, so the test needs no window and no keyboard focus.
    other.cityEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ (other.getChoiceDeadline(), 0u);
    other.cityEditor.setText ("Osaka");
    other.cityEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages();
    // The earlier time still serves as a lower bound, because this key press came after it.
    EXPECT_GE (other.getChoiceDeadline(), before + 30000u);
    EXPECT_EQ (other.cityEditor.getText(), "Osaka");
}

TEST (SettingsPanelCity, AutoClearsTheFieldAndTheHintReturns)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);
    panel.setBounds (0, 0, 568, 292);
    panel.setVisible (true);

    // The empty field with its hint is the reference for both comparisons below.
    const auto withHint = paintOf (panel);

    panel.cityEditor.insertTextAtCaret ("F");
    // The letter itself stands left of the compared area, so the difference comes from the hint
    // that has gone.
    EXPECT_GT (hintDifference (panel, withHint, paintOf (panel)), 100);

    panel.autoButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE (panel.cityEditor.isEmpty());
    // Auto asks for no city, so it does not arm the choice menu.
    EXPECT_EQ (panel.getChoiceDeadline(), 0u);
    // Not one pixel may differ: clearing the field has to bring the hint back exactly as it was.
    EXPECT_EQ (hintDifference (panel, withHint, paintOf (panel)), 0);
    // The setting changes with the click; no service pass has run here.
    EXPECT_TRUE (rig.service().getSettings().autoLocation);
}

TEST (SettingsPanelChoices, PopUpRule)
{
    WeatherService::Info info;
    // The starting point meets every condition for the menu, so each refused case below fails for
    // the one reason it names.
    info.searchState = WeatherService::searchChoose;
    info.choiceLabels = { "Fuchu, Tokyo, JP", "Fuchu, Hiroshima, JP" };
    info.choiceGeneration = 3;

    const juce::uint32 setAt = 1000000;
    const juce::uint32 deadline = setAt + 30000;
    struct Case
    {
        const char* what;
        WeatherService::Info info;
        int last;
        juce::uint32 deadline;
        juce::uint32 now;
        bool pops;
    };
    // Applies one change to a copy and leaves the shared info as it is for the other cases.
    auto with = [&info] (auto change) { auto copy = info; change (copy); return copy; };
    // The millisecond counter wraps at 2^32. 0xFFFFF000 is 4096 below that, so adding 30000 gives
    // a deadline of 25904, a smaller number than the time of the click; a plain comparison would
    // call it passed, while the signed difference at +1000 is still 29000. A deadline of 0 needs
    // its own check: seen from 0xF0000000 it would seem to lie ahead. The menu also stays shut for
    // a choiceGeneration that equals the last one shown.
    const Case cases[] {
        { "seen 29 s after Set", info, 0, deadline, setAt + 29000, true },
        { "seen exactly at the deadline", info, 0, deadline, deadline, true },
        { "seen 31 s after Set", info, 0, deadline, setAt + 31000, false },
        { "never armed in this editor", info, 0, 0, setAt, false },
        { "never armed, late in the counter", info, 0, 0, 0xF0000000u, false },
        { "armed just before the counter wraps", info, 0, 0xFFFFF000u + 30000u, 0xFFFFF000u + 1000u, true },
        { "after the wrap, past the deadline", info, 0, 0xFFFFF000u + 30000u, 0xFFFFF000u + 31000u, false },
        { "the same set again", info, 3, deadline, setAt + 1000, false },
        { "no labels", with ([] (auto& i) { i.choiceLabels.clear(); }), 0, deadline, setAt, false },
        { "not choosing", with ([] (auto& i) { i.searchState = WeatherService::searchBusy; }), 0, deadline, setAt, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SettingsPanel::shouldPopUpChoices (c.info, c.last, c.deadline, c.now), c.pops) << c.what;
}

TEST (SettingsPanelChoices, AnUnarmedPanelOnlyShowsTheStatus)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);

    WeatherService::Info info;
    info.searchState = WeatherService::searchChoose;
    info.choiceLabels = { "Fuchu, Tokyo, JP", "Fuchu, Hiroshima, JP" };
    info.choiceGeneration = 1;
    panel.showChoicesIfNeeded (info);
    // The generation is not recorded as shown, since no menu was opened for it.
    EXPECT_EQ (panel.getLastChoiceGeneration(), 0);
    EXPECT_EQ (panel.getChoiceDeadline(), 0u);
}

TEST (SettingsPanelChoices, AnswersPickOrDismissAndNothingOnceThePanelHasGone)
{
    Rig rig;
    rig.server.serveFixtures();
    // Set after the fixtures, so that this search answer is the one in force: three candidates
    // lead to a choice instead of a place.
    rig.server.on ("search", EditorTestKit::threeFuchus());
    // Brings the service to the point where it offers choices: the request only takes effect in
    // the pass that follows. Returns the generation, so a test can tell whether the same offer
    // still stands.
    auto offer = [&rig] {
        rig.service().requestCity ("Fuchu, Japan");
        rig.pass();
        const auto info = rig.service().getInfo();
        EXPECT_EQ (info.searchState, WeatherService::searchChoose);
        EXPECT_EQ (info.choiceLabels.size(), 3u);
        return info.choiceGeneration;
    };

    // Gone before the answer: the choices stay offered.
    const int generation = offer();
    auto gone = std::make_unique<SettingsPanel> (*rig.processor);
    // Made while the panel exists and called after it has gone. The handler must notice this by
    // itself, because a menu's answer can arrive after the editor was closed.
    auto late = SettingsPanel::choiceAnswerHandler (gone.get());
    gone.reset();
    // Neither a pick nor a dismissal may reach the service now; the pass below would carry out a
    // pick that slipped through.
    late (3);
    late (0);
    rig.pass();
    EXPECT_EQ (rig.service().getInfo().searchState, WeatherService::searchChoose);
    EXPECT_EQ (rig.service().getInfo().choiceGeneration, generation);

    // The third item picks the third candidate.
    SettingsPanel panel (*rig.processor);
    // Answers count from 1, as popup menu results do, and 0 means dismissed; so 3 stands for index
    // 2 in the labels.
    SettingsPanel::choiceAnswerHandler (&panel) (3);
    rig.pass();
    EXPECT_EQ (rig.service().getInfo().searchState, WeatherService::searchIdle);
    // Read back from the settings file, which shows that the pick was saved as well as taken.
    EXPECT_DOUBLE_EQ (ServiceTestKit::readSettings (rig.folder.get()).loc.lat, 36.65);

    // Dismissing drops the choices.
    offer();
    SettingsPanel::choiceAnswerHandler (&panel) (0);
    // Unlike a pick, a dismissal takes effect without a pass.
    EXPECT_EQ (rig.service().getInfo().searchState, WeatherService::searchIdle);
    EXPECT_TRUE (rig.service().getInfo().choiceLabels.empty());
}

TEST (SettingsPanelFreeze, RefusedBeforeWeatherAndAlwaysUnfreezes)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);
    // Started, but no pass has run yet, so there is no weather to freeze.
    rig.service().ensureStarted();

    // Still starting, no weather: the switch springs back.
    panel.freezeSwitch.triggerClick();
    pumpMessages();
    EXPECT_FALSE (rig.processor->isFrozen());
    EXPECT_FALSE (panel.freezeSwitch.getToggleState());

    // Offline on the fixed fallback: refused, and the hint says why, in
    // either language.
    rig.pass();
    ASSERT_EQ (rig.service().getInfo().status, WeatherService::offline);
    // Being offline does not change the hint by itself; the reason appears only once a freeze has
    // been refused.
    EXPECT_EQ (panel.freezeHint.getText(), L10n::tr (Str::FreezeHint));
    panel.freezeSwitch.triggerClick();
    pumpMessages();
    EXPECT_FALSE (rig.processor->isFrozen());
    EXPECT_FALSE (panel.freezeSwitch.getToggleState());
    EXPECT_EQ (panel.freezeHint.getText(), "Can't freeze: only the fallback weather (offline)");
    // The switch carries the reason as its description too, so that a screen reader can give it.
    EXPECT_EQ (panel.freezeSwitch.getDescription(), panel.freezeHint.getText());
    {
        EditorTestKit::LanguageGuard language;
        L10n::setSetting (2);
        // The refusal must be put into the new language while it is showing, not fall back to the
        // ordinary hint.
        panel.applyLanguage();
        // The label's text may hold marks for line breaks, which are taken out before comparing;
        // the description must not hold them at all.
        EXPECT_EQ (L10n::withoutBreakMarks (panel.freezeHint.getText()), juce::String::fromUTF8 ("固定できません: オフラインで代替の天気のみ"));
        EXPECT_EQ (panel.freezeSwitch.getDescription(), juce::String::fromUTF8 ("固定できません: オフラインで代替の天気のみ"));
    }
    // The language guard's scope has ended, so the panel has to pick up its texts again; the
    // English ones are expected below.
    panel.applyLanguage();

    // Real weather arrives: the refusal gives way, the freeze takes it.
    rig.server.serveFixtures();
    rig.pass();
    ASSERT_TRUE (rig.service().getInfo().hasWeather);
    // No editor polls this panel, so the test tells it about the new state itself.
    panel.showFreezeState (false, true, true);
    EXPECT_EQ (panel.freezeHint.getText(), L10n::tr (Str::FreezeHint));
    panel.freezeSwitch.triggerClick();
    pumpMessages();
    EXPECT_TRUE (rig.processor->isFrozen());
    EXPECT_TRUE (panel.freezeSwitch.getToggleState());
    EXPECT_TRUE (rig.processor->getFrozenSnapshot().valid);
    EXPECT_EQ (panel.freezeHint.getText(), "Keeps the weather from when you turned it on");

    // The same switch turns the freeze off again; this needs no check of the weather.
    panel.freezeSwitch.triggerClick();
    pumpMessages();
    EXPECT_FALSE (rig.processor->isFrozen());
    EXPECT_FALSE (panel.freezeSwitch.getToggleState());
}

namespace
{
    // Cuts the first candidate out of the three and wraps it in an array again. With a single
    // match the service takes the place at once instead of offering choices.
    juce::String oneFuchu()
    {
        const auto all = juce::JSON::parse (EditorTestKit::threeFuchus());
        return "[" + juce::JSON::toString (all[0], true) + "]";
    }

    // A service with live weather at a known place after the given number of passes. The cases
    // compare passesDone with the number kept in Pending, and each changes only the fields it is
    // about.
    WeatherService::Info infoAfter (int passesDone, int searchState = WeatherService::searchIdle)
    {
        WeatherService::Info info;
        info.passesDone = passesDone;
        info.status = WeatherService::live;
        info.hasWeather = true;
        info.locationMode = WeatherService::locManual;
        info.placeName = "Fuchu";
        info.nameReady = true;
        info.searchState = searchState;
        info.searchText = "Fuchu, Japan";
        return info;
    }
}

// What the panel says about each action, before and after the service pass
// that takes it up.
TEST (SettingsPanelFeedback, RulesForEveryActionAndOutcome)
{
    EditorTestKit::LanguageGuard language;
    L10n::setSetting (1);
    using SettingsFeedback::Action;

    auto offline = infoAfter (5);
    offline.status = WeatherService::offline;
    auto offlineFixed = offline;
    // Without a last value the fallback is what shows, and the text has to say so.
    offlineFixed.hasWeather = false;
    auto atDefault = infoAfter (5);
    atDefault.locationMode = WeatherService::locDefault;
    // The location services gave no answer at all.
    auto atDefaultUnanswered = atDefault;
    atDefaultUnanswered.locationUnanswered = true;
    auto keptUnanswered = infoAfter (5);
    keptUnanswered.locationUnanswered = true;
    // The pass's last write of the settings file failed.
    const auto notSaved = [] (WeatherService::Info info, SaveProblem problem) {
        // Raises savesTried along with the result, so the info tells of a write that was tried.
        // With SaveProblem::none it stands for a good save and must leave the plain text
        // unchanged.
        info.savesTried = 2;
        info.lastSave = { problem, "cannot write /x: reason" };
        return info;
    };
    auto damaged = infoAfter (5);
    // Only the file name of this path appears in the notice, not its folder.
    damaged.settingsDamage = { true, "not JSON", "/x/settings.json.damaged", {} };
    auto damagedInPlace = damaged;
    // An empty keptAs means that the damaged file could not be moved and still lies in place.
    damagedInPlace.settingsDamage.keptAs = {};

    struct Case
    {
        const char* what;
        SettingsFeedback::Pending pending;
        WeatherService::Info info;
        const char* expected;
    };
    // The number in Pending is the pass count at which an action has been taken up: with 5,
    // passesDone 4 still waits and 5 or more shows the outcome. A search that is running, open to
    // choice or failed comes before the "Location set" text. A failed save replaces the good news
    // of Set, a pick or Auto. The notice of a damaged file shows only while no action is pending.
    const Case cases[] {
        { "nothing asked", {}, infoAfter (5), "" },
        { "Set, pass not yet run", { Action::setCity, 5, "Fuchu, Japan" }, infoAfter (4), "Searching: Fuchu, Japan" },
        { "Set, search running", { Action::setCity, 5, "Fuchu, Japan" }, infoAfter (5, WeatherService::searchBusy), "Searching: Fuchu, Japan" },
        { "Set, choices offered", { Action::setCity, 5, "Fuchu, Japan" }, infoAfter (5, WeatherService::searchChoose), "Pick one: Fuchu, Japan" },
        { "Set, not found", { Action::setCity, 5, "Fuchu, Japan" }, infoAfter (5, WeatherService::searchNotFound), "City not found: Fuchu, Japan" },
        { "Set, no answer from the search", { Action::setCity, 5, "Fuchu, Japan" }, infoAfter (5, WeatherService::searchUnanswered), "No connection: could not search for Fuchu, Japan" },
        { "Set, accepted", { Action::setCity, 5, "Fuchu, Japan" }, infoAfter (6), "Location set: Fuchu" },
        { "Set, accepted and saved", { Action::setCity, 5, "Fuchu, Japan" }, notSaved (infoAfter (6), SaveProblem::none), "Location set: Fuchu" },
        { "Set, read-only folder", { Action::setCity, 5, "Fuchu, Japan" }, notSaved (infoAfter (6), SaveProblem::notWritable), "Location set, but not saved: the settings folder is read-only" },
        { "Set, full disk", { Action::setCity, 5, "Fuchu, Japan" }, notSaved (infoAfter (6), SaveProblem::diskFull), "Location set, but not saved: the disk is full" },
        { "Set, settings.json a folder", { Action::setCity, 5, "Fuchu, Japan" }, notSaved (infoAfter (6), SaveProblem::isFolder), "Location set, but not saved: settings.json is a folder" },
        { "a pick, no folder", { Action::pickCity, 5, "Fuchu, Japan" }, notSaved (infoAfter (6), SaveProblem::folderNotCreatable), "Location set, but not saved: the settings folder cannot be created" },
        { "a pick, damaged file in the way", { Action::pickCity, 5, "Fuchu, Japan" }, notSaved (infoAfter (6), SaveProblem::damagedNotKept), "Location set, but not saved: a damaged settings file is in the way" },
        { "a picked choice, accepted", { Action::pickCity, 6, "Fuchu, Japan" }, infoAfter (6), "Location set: Fuchu" },
        { "Auto, pass not yet run", { Action::autoIp, 6, {} }, infoAfter (5), "Finding your location from your IP address..." },
        { "Auto, located", { Action::autoIp, 5, {} }, infoAfter (5), "Location from your IP address: Fuchu" },
        { "Auto, at the default place", { Action::autoIp, 5, {} }, atDefault, "Location unknown (using Tokyo)" },
        { "Auto, no answer, at the default place", { Action::autoIp, 5, {} }, atDefaultUnanswered, "No connection: location unknown (using Tokyo)" },
        { "Auto, no answer, the saved place kept", { Action::autoIp, 5, {} }, keptUnanswered, "No connection to the location service: keeping Fuchu" },
        { "Auto, located but not saved", { Action::autoIp, 5, {} }, notSaved (infoAfter (5), SaveProblem::other), "Automatic location on, but not saved: the settings file cannot be written" },
        { "nothing asked, a damaged file set aside", {}, damaged, "The settings file was damaged: kept as settings.json.damaged" },
        { "nothing asked, a damaged file in place", {}, damagedInPlace, "The settings file is damaged and could not be set aside: nothing is saved" },
        { "an action replaces the damage notice", { Action::refresh, 5, {} }, damaged, "Weather updated" },
        { "Auto, offline", { Action::autoIp, 5, {} }, offline, "No connection: showing the last weather" },
        { "Refresh, pass not yet run", { Action::refresh, 6, {} }, infoAfter (5), "Refreshing the weather..." },
        { "Refresh, done", { Action::refresh, 5, {} }, infoAfter (5), "Weather updated" },
        { "Refresh, offline on the fallback", { Action::refresh, 5, {} }, offlineFixed, "No connection: showing the fixed fallback (sunny 20C)" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SettingsFeedback::textFor (c.pending, c.info), juce::String::fromUTF8 (c.expected)) << c.what;

    L10n::setSetting (2);
    EXPECT_EQ (SettingsFeedback::textFor ({ Action::setCity, 5, "Fuchu, Japan" }, infoAfter (6)),
               juce::String::fromUTF8 ("場所を設定しました: Fuchu"));
    EXPECT_EQ (SettingsFeedback::textFor ({ Action::refresh, 6, {} }, infoAfter (5)), juce::String::fromUTF8 ("天気を更新中..."));
    // Pending holds another spelling than the info here, and the result shows Fuchu, Japan: after
    // the pass the city is taken from the info's searchText.
    EXPECT_EQ (SettingsFeedback::textFor ({ Action::setCity, 5, "府中" }, infoAfter (5, WeatherService::searchUnanswered)),
               juce::String::fromUTF8 ("接続できません: Fuchu, Japan を検索できませんでした"));
    EXPECT_EQ (SettingsFeedback::textFor ({ Action::autoIp, 5, {} }, atDefaultUnanswered),
               juce::String::fromUTF8 ("接続できません: 位置を特定できません (東京を使用)"));
    EXPECT_EQ (SettingsFeedback::textFor ({ Action::setCity, 5, "府中" }, notSaved (infoAfter (6), SaveProblem::notWritable)),
               juce::String::fromUTF8 ("場所を設定しましたが保存できません: 設定フォルダーに書き込めません"));
}

// The same through the real service and the panel's own line: each button
// changes the panel at once, and the outcome follows the pass.
TEST (SettingsPanelFeedback, ShownInThePanelThroughTheRealService)
{
    Rig rig;
    rig.server.serveFixtures();
    SettingsPanel panel (*rig.processor);
    panel.setBounds (0, 0, 568, 292);
    // The order matters: the pass produces the outcome, updateFeedback hands it to the panel, and
    // only then is the label read.
    const auto after = [&] { rig.pass(); panel.updateFeedback (rig.service().getInfo()); return panel.feedbackLabel.getText(); };

    EXPECT_TRUE (panel.feedbackLabel.getText().isEmpty());

    panel.cityEditor.setText ("Nowhere");
    panel.setButton.triggerClick();
    pumpMessages();
    // Shown from the click alone, before a pass has run.
    EXPECT_EQ (panel.feedbackLabel.getText(), "Searching: Nowhere");
    EXPECT_EQ (after(), "City not found: Nowhere");

    // Replaced before the click, since the following pass is what asks the server. One candidate
    // means no menu, so the outcome is a set place.
    rig.server.on ("search", oneFuchu());
    panel.cityEditor.setText ("Fuchu");
    panel.setButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (panel.feedbackLabel.getText(), "Searching: Fuchu");
    // Only the start is compared, because the place name that follows comes from the fixtures.
    EXPECT_TRUE (after().startsWith ("Location set: ")) << panel.feedbackLabel.getText();

    panel.autoButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (panel.feedbackLabel.getText(), "Finding your location from your IP address...");
    EXPECT_TRUE (after().startsWith ("Location from your IP address: ")) << panel.feedbackLabel.getText();

    panel.refreshButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (panel.feedbackLabel.getText(), "Refreshing the weather...");
    EXPECT_EQ (after(), "Weather updated");

    // The line is a plain label: screen readers read it as text.
    EXPECT_EQ (panel.feedbackLabel.getTitle(), "Location");
}

TEST (SettingsPanelFeedback, RefreshWithoutNetworkSaysSo)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);
    // The rig's server was given no answers, so the pass below ends offline, and with no earlier
    // weather the fixed fallback is all there is.
    panel.refreshButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (panel.feedbackLabel.getText(), "Refreshing the weather...");
    rig.pass();
    panel.updateFeedback (rig.service().getInfo());
    EXPECT_EQ (panel.feedbackLabel.getText(), "No connection: showing the fixed fallback (sunny 20C)");
}

// Offline, Set and Auto (IP) say that nothing answered, not that nothing
// was found.
TEST (SettingsPanelFeedback, SetAndAutoWithoutNetworkSayNoConnection)
{
    Rig rig;
    // Every lookup closes the connection without a reply. An empty but valid answer would be
    // another case: the search would then say that the city was not found.
    for (const char* service : { "search", "ip-api", "ipwho", "freeipapi", "ipapi", "forecast", "reverse" })
        rig.server.on (service, LoopbackServer::Reply { 200, "", LoopbackServer::Mode::closeAtOnce });
    SettingsPanel panel (*rig.processor);
    const auto after = [&] { rig.pass(); panel.updateFeedback (rig.service().getInfo()); return panel.feedbackLabel.getText(); };

    panel.cityEditor.setText ("Fuchu");
    panel.setButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (after(), "No connection: could not search for Fuchu");

    panel.autoButton.triggerClick();
    pumpMessages();
    // No place was saved before, so there is none to keep and the default one is used.
    EXPECT_EQ (after(), "No connection: location unknown (using Tokyo)");
}

// Space presses every button as Return does; Escape closes the panel from
// the panel or from the city field (which takes Escape for itself).
TEST (SettingsPanelKeys, SpaceAndReturnPressEveryButtonAndEscapeCloses)
{
    Rig rig;
    // Escape is handled together with the editor that shows the panel, so a panel on its own would
    // not do here.
    auto editor = rig.openEditor();
    auto& panel = editor->getSettingsPanel();

    for (int key : { juce::KeyPress::spaceKey, juce::KeyPress::returnKey })
    {
        // Filled in again in each round, because Auto empties the field and Set sends nothing for
        // a blank one.
        panel.cityEditor.setText ("Nowhere");
        EXPECT_TRUE (panel.setButton.keyPressed (juce::KeyPress (key)));
        pumpMessages();
        EXPECT_EQ (panel.feedbackLabel.getText(), "Searching: Nowhere");

        EXPECT_TRUE (panel.autoButton.keyPressed (juce::KeyPress (key)));
        pumpMessages();
        // No pass runs between the presses, so each new action simply replaces the waiting text of
        // the one before.
        EXPECT_EQ (panel.feedbackLabel.getText(), "Finding your location from your IP address...");

        EXPECT_TRUE (panel.refreshButton.keyPressed (juce::KeyPress (key)));
        pumpMessages();
        EXPECT_EQ (panel.feedbackLabel.getText(), "Refreshing the weather...");
    }

    // The panel starts hidden, so this opens it; each Escape below has to close it again before
    // the next toggle.
    editor->toggleSettings();
    ASSERT_TRUE (panel.isVisible());
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.isVisible());

    editor->toggleSettings();
    panel.cityEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The field passes Escape on through a queued message, so the panel closes only after the
    // queue has run.
    pumpMessages();
    EXPECT_FALSE (panel.isVisible());

    editor->toggleSettings();
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.isVisible());
    // With the panel shut the key is reported as unused, which leaves it to the host.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))) << "nothing to close";
}

// The sliders answer the keys a slider should: the arrows a step (1 %), Page
// Up and Page Down a tenth of the range, Home and End its ends; each change
// reaches the parameter. Keys with a modifier are left to the host.
TEST (SettingsPanelKeys, SlidersTakeHomeEndAndPageKeys)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);
    auto& slider = panel.mixRow.slider;
    // Points at the live value, so each load below sees what the last key did.
    auto* mix = rig.processor->apvts.getRawParameterValue (StratolumeAudioProcessor::kMixId);

    struct Step
    {
        int key;
        double expected;
    };
    // Each step starts from the value the one before it left: 0, then 10 and 20 by pages, 21 by an
    // arrow. Page Up at 100 and Page Down at 0 stay where they are, yet the key still counts as
    // taken.
    const Step steps[] { { juce::KeyPress::homeKey, 0.0 }, { juce::KeyPress::pageUpKey, 10.0 }, { juce::KeyPress::pageUpKey, 20.0 }, { juce::KeyPress::rightKey, 21.0 }, { juce::KeyPress::endKey, 100.0 }, { juce::KeyPress::pageUpKey, 100.0 }, { juce::KeyPress::pageDownKey, 90.0 }, { juce::KeyPress::leftKey, 89.0 }, { juce::KeyPress::homeKey, 0.0 }, { juce::KeyPress::pageDownKey, 0.0 } };
    for (const auto& step : steps)
    {
        EXPECT_TRUE (slider.keyPressed (juce::KeyPress (step.key))) << step.key;
        EXPECT_DOUBLE_EQ (slider.getValue(), step.expected) << step.key;
        EXPECT_FLOAT_EQ (mix->load(), (float) step.expected) << step.key;
    }
    // The value is 0 at this point, so an End key that was acted on by mistake would show as 100.
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress (juce::KeyPress::endKey, juce::ModifierKeys::commandModifier, 0)));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
}

// Tab's order through the panel is its reading order, row by row and left
// to right along a row: the freeze switch, centred beside the taller menu,
// comes before it. (Without a window: the order alone.)
TEST (SettingsPanelKeys, TabOrderIsTheReadingOrder)
{
    Rig rig;
    SettingsPanel panel (*rig.processor);
    // The order is worked out from positions, so the panel needs its layout first.
    panel.setBounds (0, 0, 568, 292);
    Lum::ReadingOrderTraverser traverser;
    // Sorting by the top edge alone would put the audition menu (y 104) before the freeze switch
    // (y 106). Depths and close share y 14, so x decides: 400 before 520. Labels and hints are not
    // stops for Tab and must not appear.
    const std::vector<juce::Component*> expected { &panel.depthsButton, &panel.closeButton, &panel.influenceRow.slider, &panel.mixRow.slider,
                                                   &panel.freezeSwitch, &panel.auditionControl, &panel.cityEditor,
                                                   &panel.setButton, &panel.autoButton, &panel.refreshButton,
                                                   &panel.languageControl };
    EXPECT_EQ (traverser.getAllComponents (&panel), expected);
    // The first stop is also where the focus goes when the panel is entered.
    EXPECT_EQ (traverser.getDefaultComponent (&panel), &panel.depthsButton);
}
