#include "editor/panels/Audition.h"
#include "editor/widgets/FocusCue.h"
#include "editor/widgets/Gui.h"
#include "editor/widgets/LumLookAndFeel.h"
#include "support/EditorTestKit.h"
#include "support/Pictures.h"
#include "support/WindowTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

// Focus in real windows (run by scripts/check-editor-window.sh on a virtual
// display): where rings show, how wide and clear they are, the order Tab
// takes, and the keys of the open audition menu.

using EditorTestKit::pumpMessages;
using EditorTestKit::Rig;
using Pictures::contrast;
using WindowTestKit::click;
using WindowTestKit::press;
using WindowTestKit::showOnDesktop;

namespace
{
    // The control as the window draws it at the window's scale, seen over
    // the settings panel it lies on.
    juce::Image pictureOf (juce::Component& c, float scale)
    {
        auto image = c.createComponentSnapshot (c.getLocalBounds(), true, scale);
        juce::Image over (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
        juce::Graphics g (over);
        g.fillAll (Gui::panelBg);
        g.drawImageAt (image, 0, 0);
        return over;
    }

    // The widest run of pixels that the focus changed by at least 3:1,
    // along a line of pixels from (x, y) by (dx, dy).
    int ringRun (const juce::Image& without, const juce::Image& with, int x, int y, int dx, int dy, int steps)
    {
        int best = 0, run = 0;
        for (int i = 0; i < steps; ++i, x += dx, y += dy)
        {
            if (x < 0 || y < 0 || x >= with.getWidth() || y >= with.getHeight())
                break;
            run = contrast (without.getPixelAt (x, y), with.getPixelAt (x, y)) >= 3.0 ? run + 1 : 0;
            best = juce::jmax (best, run);
        }
        return best;
    }

    // The ring's width on each side of a control: the best of lines a
    // quarter, a half and three quarters along the side, a third of the
    // control deep; a slider's ring is looked for above and below its thumb.
    std::array<int, 4> ringWidths (const juce::Image& without, const juce::Image& with, juce::Component& c)
    {
        const int w = with.getWidth(), h = with.getHeight();
        std::array<int, 4> widths {};
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
        {
            const float scale = (float) w / (float) c.getWidth();
            const int x = juce::roundToInt (slider->getPositionOfValue (slider->getValue()) * scale);
            widths[0] = ringRun (without, with, x, 0, 0, 1, h / 2);
            widths[1] = ringRun (without, with, x, h - 1, 0, -1, h / 2);
            widths[2] = widths[3] = juce::jmin (widths[0], widths[1]);
            return widths;
        }
        for (float along : { 0.25f, 0.5f, 0.75f })
        {
            const int x = (int) ((float) w * along), y = (int) ((float) h * along);
            widths[0] = juce::jmax (widths[0], ringRun (without, with, x, 0, 0, 1, h / 3));
            widths[1] = juce::jmax (widths[1], ringRun (without, with, x, h - 1, 0, -1, h / 3));
            widths[2] = juce::jmax (widths[2], ringRun (without, with, 0, y, 1, 0, w / 3));
            widths[3] = juce::jmax (widths[3], ringRun (without, with, w - 1, y, -1, 0, w / 3));
        }
        return widths;
    }
}

// At 400, 600 and 1200 px every control's focus ring is at least two device
// pixels wide on every side and at least 3:1 against what it is drawn over:
// the switch off and on, the audition menu live and with a weather chosen
// (an accent fill), the accent-filled Set button.
TEST (EditorWindow, FocusRingsAreTwoPixelsWideAndClearAtEverySize)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    rig.server.serveFixtures();
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    rig.pass();
    editor->refresh();
    editor->toggleSettings();
    auto& s = editor->getSettingsPanel();
    press (*editor, juce::KeyPress::tabKey);
    ASSERT_TRUE (Lum::FocusCue::keyboardInUse());

    const std::vector<juce::Component*> controls { &s.influenceRow.slider, &s.mixRow.slider, &s.freezeSwitch,
                                                   &s.auditionControl, &s.cityEditor, &s.setButton, &s.autoButton,
                                                   &s.refreshButton, &s.languageControl, &s.closeButton, &s.depthsButton,
                                                   &editor->getSettingsButton(), &editor->getFooterLink() };
    for (int width : { 400, 600, 1200 })
    {
        editor->setSize (width, juce::roundToInt (width * 364.0 / 600.0));
        pumpMessages (20);
        const float scale = (float) width / 600.0f;
        for (int state = 0; state < 2; ++state)
        {
            // The second time round the switch is on and the menu auditions.
            Audition::apply (*rig.processor, state == 0 ? Audition::kLive : 5, juce::Time::currentTimeMillis());
            s.showFreezeState();
            for (auto* c : controls)
            {
                auto* elsewhere = c == &editor->getFooterLink() ? (juce::Component*) &editor->getSettingsButton()
                                                                : (juce::Component*) &editor->getFooterLink();
                elsewhere->grabKeyboardFocus();
                pumpMessages (10);
                const auto without = pictureOf (*c, scale);
                c->grabKeyboardFocus();
                pumpMessages (10);
                ASSERT_TRUE (c->hasKeyboardFocus (true));
                const auto with = pictureOf (*c, scale);
                const auto widths = ringWidths (without, with, *c);
                for (int side = 0; side < 4; ++side)
                    EXPECT_GE (widths[(size_t) side], 2)
                        << "side " << side << " of a control " << c->getWidth() << " x " << c->getHeight() << " at "
                        << width << " px, state " << state << " (" << c->getTitle() << ")";
            }
        }
    }
}

// A mouse user gets no rings: clicking Settings opens the panel without a
// ring on the close button, closing it with the close button leaves none on
// Settings; the next key brings the ring back.
TEST (EditorWindow, RingsShowOnlyAfterKeyboardUse)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    auto& s = editor->getSettingsPanel();
    auto& settingsButton = editor->getSettingsButton();

    press (*editor, juce::KeyPress::tabKey); // a keyboard user before
    click (*editor, settingsButton);
    ASSERT_TRUE (s.isVisible());
    EXPECT_FALSE (Lum::FocusCue::keyboardInUse());
    for (auto* c : std::vector<juce::Component*> { &s.closeButton, &settingsButton, &s.influenceRow.slider })
        EXPECT_FALSE (Lum::FocusCue::showsRing (*c));

    // What the close button shows with the focus is what it shows without.
    s.closeButton.grabKeyboardFocus();
    pumpMessages (10);
    const auto focused = pictureOf (s.closeButton, 1.0f);
    s.mixRow.slider.grabKeyboardFocus();
    pumpMessages (10);
    const auto unfocused = pictureOf (s.closeButton, 1.0f);
    EXPECT_EQ (ringRun (unfocused, focused, focused.getWidth() / 2, 0, 0, 1, focused.getHeight()), 0);

    s.closeButton.grabKeyboardFocus();
    click (*editor, s.closeButton);
    ASSERT_FALSE (s.isVisible());
    EXPECT_FALSE (Lum::FocusCue::showsRing (settingsButton));

    press (*editor, juce::KeyPress::tabKey);
    auto* now = juce::Component::getCurrentlyFocusedComponent();
    ASSERT_NE (now, nullptr);
    EXPECT_TRUE (Lum::FocusCue::showsRing (*now));

    // A press inside a popup menu's own window counts as the mouse too.
    editor->toggleSettings();
    s.auditionControl.grabKeyboardFocus();
    press (*editor, juce::KeyPress::spaceKey);
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr) << "the menu is open";
    ASSERT_TRUE (Lum::FocusCue::keyboardInUse());
    click (*menu->getTopLevelComponent(), *menu);
    EXPECT_FALSE (Lum::FocusCue::keyboardInUse());
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (20);
}

// Tab goes through the settings panel as it is read: row by row, left to
// right, so the freeze switch comes before the audition menu beside it.
TEST (EditorWindow, TabFollowsTheLayout)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    rig.server.serveFixtures();
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    rig.pass();
    editor->refresh();
    editor->toggleSettings();
    auto& s = editor->getSettingsPanel();
    const std::vector<juce::Component*> expected { &s.depthsButton, &s.closeButton, &s.influenceRow.slider, &s.mixRow.slider,
                                                   &s.freezeSwitch, &s.auditionControl, &s.cityEditor, &s.setButton,
                                                   &s.autoButton, &s.refreshButton, &s.languageControl,
                                                   &editor->getSettingsButton(), &editor->getFooterLink() };
    s.depthsButton.grabKeyboardFocus();
    for (size_t i = 0; i < expected.size() * 2; ++i)
    {
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), expected[i % expected.size()]) << "stop " << i;
        press (*editor, juce::KeyPress::tabKey);
    }
    // And back.
    s.freezeSwitch.grabKeyboardFocus();
    s.freezeSwitch.moveKeyboardFocusToSibling (false);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &s.mixRow.slider);
}

// Home and End go to the first and last item of the open audition menu,
// where Return chooses.
TEST (EditorWindow, HomeAndEndInTheOpenAuditionMenu)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    editor->toggleSettings();
    auto& control = editor->getSettingsPanel().auditionControl;
    control.grabKeyboardFocus();

    press (*editor, juce::KeyPress::spaceKey);
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr) << "the menu is open";
    press (*editor, juce::KeyPress::endKey);
    press (*editor, juce::KeyPress::returnKey);
    pumpMessages (50);
    EXPECT_EQ (control.getShownItem(), Audition::kItemCount - 1);
    EXPECT_EQ (rig.processor->getFrozenSnapshot().audition, "worst");

    control.grabKeyboardFocus();
    press (*editor, juce::KeyPress::spaceKey);
    press (*editor, juce::KeyPress::homeKey);
    press (*editor, juce::KeyPress::returnKey);
    pumpMessages (50);
    EXPECT_EQ (control.getShownItem(), Audition::kLive);
    EXPECT_FALSE (rig.processor->isFrozen());
    juce::PopupMenu::dismissAllActiveMenus();
}

// Resting the pointer on a meter shows its tip inside the editor's scaled
// content, drawn by the editor's look-and-feel, and at the window's scale.
TEST (EditorWindow, HoveringAMeterShowsItsTipInTheEditorsLook)
{
    SKIP_WITHOUT_DISPLAY();
    Rig rig;
    L10n::setSetting (2);
    auto editor = rig.openEditor();
    showOnDesktop (*editor);
    editor->setSize (900, 546);
    editor->refresh();
    // Tips show only while the application is in front.
    editor->getSettingsButton().grabKeyboardFocus();
    pumpMessages (50);

    auto& panel = editor->getWeatherPanel();
    const auto meter = WeatherPanel::meterArea (8, (float) panel.getWidth(), (float) panel.getHeight()).getCentre();
    const auto at = editor->getLocalPoint (&panel, meter);
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.translated ((float) i, 0.0f), {},
                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        pumpMessages (30);
    }
    pumpMessages (1200);

    auto& tip = editor->getTooltipWindow();
    ASSERT_TRUE (tip.isVisible()) << "the tip shows after the pointer rests";
    EXPECT_EQ (tip.getParentComponent(), &editor->getContent());
    EXPECT_NE (dynamic_cast<Lum::LookAndFeel*> (&tip.getLookAndFeel()), nullptr);
    const auto onWindow = editor->getLocalArea (&tip, tip.getLocalBounds().toFloat());
    EXPECT_NEAR (onWindow.getHeight(), (float) tip.getHeight() * 1.5f, 1.0f) << "drawn at the window's scale";
    EXPECT_TRUE (editor->getLocalBounds().toFloat().contains (onWindow));

    // The pointer leaves for the corner, so no later window meets a tip.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { 1.0f, 1.0f }, {},
                            juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    tip.hideTip();
    pumpMessages (50);
}
