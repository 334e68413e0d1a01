/*
 * Checks the ten depth sliders from their layout up to the editor that shows them, and the tags
 * that mark changed depths over the weather panel's meters. An element's index is the same
 * everywhere: in Depths::kElements, in the panel's rows, in the meters and in the marks. depthOf
 * and setDepth go through the parameters as a host would, so the tests can change one side of a
 * slider's binding and read the other. Clicks are posted, so messages must be pumped before their
 * effect is read, and the marks are read after an editor refresh.
 */
#include "editor/panels/DepthsPanel.h"
#include "editor/PluginEditor.h"
#include "editor/panels/DepthMarks.h"
#include "editor/panels/DepthsLayout.h"
#include "processor/PluginProcessor.h"
#include "support/EditorTestKit.h"

#include <gtest/gtest.h>

using EditorTestKit::LanguageGuard;
using EditorTestKit::pumpMessages;
using EditorTestKit::Rig;

namespace
{
    // Gives the value in percent, 0 to 200, and not the 0 to 1 form that hosts use.
    float depthOf (StratolumeAudioProcessor& p, int element)
    {
        return p.apvts.getRawParameterValue (Depths::kElements[(size_t) element].parameterId)->load();
    }

    // setValueNotifyingHost takes a value from 0 to 1, so the percentage is converted through the
    // parameter's own range first. Attached sliders hear of the change as they would of host
    // automation.
    void setDepth (StratolumeAudioProcessor& p, int element, float percent)
    {
        auto* parameter = p.apvts.getParameter (Depths::kElements[(size_t) element].parameterId);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (percent));
    }
}

TEST (DepthsPanelLayout, TenRowsInTheMetersOrderInsideThePanelAtEveryWidth)
{
    // The page is laid out at the design size and scaled with the window, so
    // one layout serves 400 to 1200 px; rows run left to right, then down,
    // which is also the order Tab takes.
    const auto b = DepthsLayout::compute (568, 292);
    const juce::Rectangle<int> panel (0, 0, 568, 292);
    juce::Array<juce::Rectangle<int>> all { b.closeButton, b.title, b.hint, b.resetButton };
    for (size_t i = 0; i < b.labels.size(); ++i)
    {
        all.add (b.labels[i]);
        all.add (b.sliders[i]);
        // Label and slider share an edge without a gap. Rectangles that only touch do not
        // intersect in JUCE, so the overlap check below still accepts them.
        EXPECT_EQ (b.labels[i].getRight(), b.sliders[i].getX()) << i;
        if (i > 0)
        {
            const auto& before = b.labels[i - 1];
            // A row with the same top as the one before must lie further right; otherwise it has
            // begun a new line and must lie lower.
            const bool sameRow = b.labels[i].getY() == before.getY();
            EXPECT_TRUE (sameRow ? b.labels[i].getX() > before.getX() : b.labels[i].getY() > before.getY()) << i;
        }
        EXPECT_GE (b.sliders[i].getWidth(), 150) << i;
    }
    for (int i = 0; i < all.size(); ++i)
    {
        // The 8 px margin leaves x from 8 to 560 and y from 8 to 284. With ten rows there are 24
        // rectangles, and starting j at i + 1 compares each of the 276 pairs once.
        EXPECT_TRUE (panel.reduced (8).contains (all[i])) << i << " " << all[i].toString();
        for (int j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE (all[i].intersects (all[j])) << i << " and " << j;
    }
    EXPECT_EQ (b.resetButton.getHeight(), 30);
    EXPECT_GE (b.resetButton.getY(), b.sliders.back().getBottom() + 8);
}

TEST (DepthsPanelSliders, BoundToTheParametersWithValuesAndNames)
{
    // The language set at the end of this test is shared state that other tests would see too,
    // hence the guard. Declared first, it is destroyed last, after the panel and the rig.
    LanguageGuard guard;
    Rig rig;
    DepthsPanel panel (*rig.processor);
    const char* const english[] { "Cold", "Heat", "Wind", "Rain", "Snow", "Fog", "Thunder", "Cloud", "Storm", "Night" };
    for (size_t i = 0; i < panel.rows.size(); ++i)
    {
        auto& row = panel.rows[i];
        EXPECT_EQ (row.label.getText(), english[i]);
        EXPECT_EQ (row.slider.getTitle(), juce::String (english[i]) + " depth");
        EXPECT_EQ (row.slider.getTextFromValue (row.slider.getValue()), "100 %");
        EXPECT_EQ (row.slider.getMinimum(), 0.0);
        EXPECT_EQ (row.slider.getMaximum(), 200.0);
        EXPECT_FALSE (row.slider.isTextBoxEditable());
        EXPECT_TRUE (row.slider.getWantsKeyboardFocus());
        EXPECT_EQ (row.slider.getDoubleClickReturnValue(), 100.0);
    }

    // From slider to parameter: the synchronous notification writes the value before setValue
    // returns, so it can be read at once.
    panel.rows[3].slider.setValue (150.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (depthOf (*rig.processor, 3), 150.0f);
    // From parameter to slider: an attachment may deliver this through the message queue, so
    // messages are pumped before the slider is read.
    setDepth (*rig.processor, 7, 25.0f);
    pumpMessages();
    EXPECT_DOUBLE_EQ (panel.rows[7].slider.getValue(), 25.0);

    L10n::setSetting (2);
    // The existing panel takes on the new language; labels, titles and the button are replaced
    // without building it again.
    panel.applyLanguage();
    EXPECT_EQ (panel.rows[0].label.getText(), juce::String::fromUTF8 ("寒さ"));
    EXPECT_EQ (panel.rows[0].slider.getTitle(), juce::String::fromUTF8 ("寒さのデプス"));
    EXPECT_EQ (panel.resetButton.getButtonText(), juce::String::fromUTF8 ("すべて 100 % に戻す"));
    EXPECT_EQ (panel.getTitle(), juce::String::fromUTF8 ("デプス"));
}

TEST (DepthsPanelKeys, ArrowsPagesHomeAndEnd)
{
    Rig rig;
    DepthsPanel panel (*rig.processor);
    auto& slider = panel.rows[4].slider;
    struct Step
    {
        int key;
        float expected;
    };
    // The steps build on each other from the default of 100: arrows move by 1, pages by 10, and
    // End and Home go to the limits. Page up at 200 and page down at 0 stay put instead of leaving
    // the range.
    const Step steps[] {
        { juce::KeyPress::rightKey, 101.0f },
        { juce::KeyPress::upKey, 102.0f },
        { juce::KeyPress::leftKey, 101.0f },
        { juce::KeyPress::pageUpKey, 111.0f },
        { juce::KeyPress::pageDownKey, 101.0f },
        { juce::KeyPress::endKey, 200.0f },
        { juce::KeyPress::pageUpKey, 200.0f },
        { juce::KeyPress::homeKey, 0.0f },
        { juce::KeyPress::pageDownKey, 0.0f },
        { juce::KeyPress::downKey, 0.0f },
    };
    for (const auto& s : steps)
    {
        // At a limit the key still counts as used although the value does not move, so it does not
        // travel on to the panel.
        EXPECT_TRUE (slider.keyPressed (juce::KeyPress (s.key))) << s.key;
        EXPECT_FLOAT_EQ (depthOf (*rig.processor, 4), s.expected) << s.key;
    }
    // Keys the slider does not use reach the panel, where Escape closes it.
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress ('a')));
    bool closed = false;
    panel.onClose = [&] { closed = true; };
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (closed);
}

TEST (DepthsPanelReset, EveryDepthBackToFullFromTheButtonOrItsKeys)
{
    Rig rig;
    DepthsPanel panel (*rig.processor);
    // 0 is no key here; it selects the click on the button.
    for (int key : { 0, juce::KeyPress::spaceKey, juce::KeyPress::returnKey })
    {
        for (int i = 0; i < ElementDepths::count; ++i)
            setDepth (*rig.processor, i, (float) (i * 21));
        if (key == 0)
            panel.resetButton.triggerClick();
        else
            EXPECT_TRUE (panel.resetButton.keyPressed (juce::KeyPress (key)));
        // The reset may arrive as a posted click, so it is only certain to have run once messages
        // have been handled.
        pumpMessages();
        for (int i = 0; i < ElementDepths::count; ++i)
            EXPECT_FLOAT_EQ (depthOf (*rig.processor, i), 100.0f) << i << " key " << key;
        // Influence and mix are not depths.
        EXPECT_FLOAT_EQ (rig.processor->apvts.getRawParameterValue ("mix")->load(), 100.0f);
    }
}

TEST (DepthsPanelInEditor, OpensFromTheSettingsAndClosesBackToThem)
{
    Rig rig;
    auto editor = rig.openEditor();
    auto& settings = editor->getSettingsPanel();
    auto& depths = editor->getDepthsPanel();
    EXPECT_FALSE (depths.isVisible());

    editor->toggleSettings();
    EXPECT_EQ (settings.depthsButton.getButtonText(), "Depths");
    // Return on the focused button has to open the page just as a click would; the click it
    // triggers arrives with the next messages.
    EXPECT_TRUE (settings.depthsButton.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    pumpMessages();
    EXPECT_TRUE (depths.isVisible());
    EXPECT_FALSE (settings.isVisible()) << "the page takes the settings' place";
    EXPECT_EQ (depths.getBounds(), settings.getBounds());

    // Escape closes the page first, then the settings.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (depths.isVisible());
    EXPECT_TRUE (settings.isVisible());
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (settings.isVisible());

    // The close button, and the settings button below, close it too.
    editor->toggleSettings();
    editor->openDepths();
    depths.closeButton.triggerClick();
    pumpMessages();
    EXPECT_FALSE (depths.isVisible());
    editor->openDepths();
    // Unlike Escape and the close button, which lead back to the settings, this closes the page
    // and the settings together.
    editor->toggleSettings();
    EXPECT_FALSE (depths.isVisible());
    EXPECT_FALSE (settings.isVisible());
}

TEST (DepthMarks, ShownAboveTheMetersOfDepthsNotAtFull)
{
    LanguageGuard guard;
    Rig rig;
    auto editor = rig.openEditor();
    auto& marks = editor->getDepthMarks();
    editor->refresh();
    EXPECT_FALSE (marks.anyShown());
    // With every depth at full there is nothing to announce, so the component is also hidden from
    // screen readers.
    EXPECT_FALSE (marks.isAccessible());

    setDepth (*rig.processor, 3, 150.0f);
    setDepth (*rig.processor, 0, 0.0f);
    editor->refresh();
    EXPECT_TRUE (marks.anyShown());
    EXPECT_FLOAT_EQ (marks.getShown()[3], 150.0f);
    EXPECT_FLOAT_EQ (marks.getShown()[0], 0.0f);
    // The list follows the element order and not the order of the changes: Rain was set first, yet
    // Cold comes first. A depth of 0 % is named like any other that is not 100 %.
    EXPECT_EQ (marks.getTitle(), "Depths not at 100 %: Cold 0 %, Rain 150 %");
    EXPECT_TRUE (marks.isAccessible());
    EXPECT_EQ (DepthMarks::textFor (150.0f), "150");

    // Each tag sits centred over its meter, just above its track, and the
    // marks take no clicks from the meters' tooltips.
    auto& panel = editor->getWeatherPanel();
    for (int i = 0; i < ElementDepths::count; ++i)
    {
        // Both areas are relative to their own component. Adding each component's position brings
        // them into the parent's coordinates, where they can be compared.
        const auto tag = DepthMarks::tagArea (i) + marks.getPosition().toFloat();
        const auto meter = WeatherPanel::meterArea (i, (float) panel.getWidth(), (float) panel.getHeight()) + panel.getPosition().toFloat();
        EXPECT_NEAR (tag.getCentreX(), meter.getX() + 15.0f, 0.01f) << i;
        // Together the two checks let the tag end between 0 and 4 px above the top of the meter,
        // so it neither covers the meter nor drifts away from it.
        EXPECT_LE (tag.getBottom(), meter.getY()) << i;
        EXPECT_GE (tag.getBottom(), meter.getY() - 4.0f) << i;
    }
    EXPECT_FALSE (marks.hitTest (20, 5));

    L10n::setSetting (2);
    // The refresh must rebuild the title even though no depth has changed, because only the
    // language did.
    editor->refresh();
    EXPECT_EQ (marks.getTitle(), juce::String::fromUTF8 ("100 % 以外のデプス: 寒さ 0 %, 雨 150 %"));

    // Reset from the page: the marks go.
    editor->getDepthsPanel().resetAll();
    editor->refresh();
    EXPECT_FALSE (marks.anyShown());
}
