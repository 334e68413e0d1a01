/*
 * Checks the font choice and the editor's widgets without opening a window: handlers are called
 * directly with made-up mouse and key events, and the results are read from the widget's state,
 * its callbacks or the pixels of a painted picture. Buttons and switches get their key clicks
 * through the message queue, so those tests pump messages before looking, while the segmented
 * control has reported its change by the time the handler returns. Expected text widths are
 * computed from the same font the widgets draw with.
 */
#include "editor/widgets/Gui.h"
#include "editor/widgets/LumLookAndFeel.h"
#include "editor/widgets/LumWidgets.h"
#include "support/EditorTestKit.h"
#include "support/Pictures.h"

#include <gtest/gtest.h>

#include <cmath>

using EditorTestKit::mouseAt;
using EditorTestKit::pumpMessages;

namespace
{
    using Pictures::paintOf;

    // Returns the highest alpha among the pixels at least as bright as minBrightness, or 0 if
    // there are none. Brightness depends on the colour alone, so a light label that had faded
    // would still be found, with its lower alpha.
    int brightestAlpha (const juce::Image& image, float minBrightness)
    {
        int best = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getBrightness() >= minBrightness)
                    best = juce::jmax (best, (int) p.getAlpha());
            }
        return best;
    }
}

TEST (GuiFont, ChoosesTheFirstPreferredInstalledFamily)
{
    struct Case
    {
        const char* what;
        juce::StringArray installed;
        const char* expected;
    };
    // The installed families are passed in, so the result doesn't depend on the machine. An empty
    // expected name means that no preferred family was found.
    const Case cases[] {
        { "preference order, not installed order", { "Helvetica", "Hiragino Sans" }, "Hiragino Sans" },
        { "nothing preferred", { "DejaVu Sans", "FreeSerif" }, "" },
        { "empty list", {}, "" },
        { "exact, case-sensitive", { "arial", "helvetica neue" }, "" },
        { "hidden system families never match", { ".Hiragino Sans" }, "" },
        { "the design's families come before the Linux ones", { "Noto Sans CJK JP", "Arial" }, "Arial" },
        { "a Japanese-capable Linux family when none of the ten exists", { "DejaVu Sans", "IPAPGothic", "IPAGothic" }, "IPAPGothic" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Gui::chooseFamily (c.installed), juce::String (c.expected)) << c.what;

    // Listing fonts is done once: the answer stays.
    EXPECT_EQ (Gui::fontName(), Gui::fontName());
}

TEST (LumIconButton, IdealWidthAndCentredLabel)
{
    Lum::IconButton close (Lum::IconButton::close);
    EXPECT_EQ (close.getIdealWidth(), 28);

    Lum::IconButton settings (Lum::IconButton::none);
    settings.label = "Settings";
    // The label is drawn at the editor's text size (readable in the smallest window).
    const int textWidth = (int) std::ceil (Gui::font (Gui::kTextHeight).getStringWidthFloat ("Settings"));
    // The text width is rounded up before the fixed 28 is added, so a fractional width can't cut
    // the label.
    EXPECT_EQ (settings.getIdealWidth(), textWidth + 28);

    // Disabled, the chip fades but the label keeps full strength.
    settings.setSize (settings.getIdealWidth(), 32);
    // If the label faded along with the chip, its brightest pixels would drop well below the 250
    // asked for here.
    settings.setEnabled (false);
    EXPECT_GE (brightestAlpha (paintOf (settings), 0.85f), 250);
}

TEST (LumIconButton, ReturnAndSpaceClick)
{
    Lum::IconButton button (Lum::IconButton::none);
    button.label = "Settings";
    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    EXPECT_TRUE (button.getWantsKeyboardFocus());
    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
        EXPECT_TRUE (button.keyPressed (juce::KeyPress (key)));
    // The clicks are delivered by the message loop, not inside keyPressed; counting before it has
    // run would miss them.
    pumpMessages();
    EXPECT_EQ (clicks, 2);

    button.setEnabled (false);
    // Returning false leaves the key unused, so JUCE offers it to the parent component.
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST (LumSegmented, PressesSelectByPosition)
{
    Lum::Segmented control;
    control.setSize (90, 30);
    std::vector<int> changes;
    control.onChange = [&] (int i) { changes.push_back (i); };

    // Without items a press does nothing and nothing is hovered.
    control.mouseDown (mouseAt (control, 59, 10));
    control.mouseMove (mouseAt (control, 59, 10));
    EXPECT_EQ (control.selected, 0);
    EXPECT_EQ (control.hover, -1);

    // Three items on 90 pixels are 30 wide each: x 59 falls in item 1, x 31 in item 1 again and x
    // 89 in item 2. The second press hits the item already selected and calls nothing back, hence
    // two changes from three presses.
    control.items = { "Auto", "English", "Japanese" };
    control.mouseDown (mouseAt (control, 59, 10));
    control.mouseDown (mouseAt (control, 31, 10));
    control.mouseDown (mouseAt (control, 89, 10));
    EXPECT_EQ (control.selected, 2);
    EXPECT_EQ (changes, (std::vector<int> { 1, 2 }));

    control.mouseMove (mouseAt (control, 5, 10));
    EXPECT_EQ (control.hover, 0);
    control.mouseExit (mouseAt (control, 200, 10));
    EXPECT_EQ (control.hover, -1);

    // Writing selected directly never calls back.
    control.selected = 0;
    EXPECT_EQ (changes.size(), 2u);
}

TEST (LumSegmented, ArrowsHomeAndEndChoose)
{
    Lum::Segmented control;
    control.setSize (300, 30);
    control.items = { "Auto", "English", "Japanese" };
    std::vector<int> changes;
    control.onChange = [&] (int i) { changes.push_back (i); };

    EXPECT_TRUE (control.getWantsKeyboardFocus());
    // Selection starts at 0, so Right gives 1, End gives 2 and Home gives 0. Right on the last
    // item is still reported as handled although nothing changes, whereas an unrelated key is not.
    EXPECT_TRUE (control.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (control.keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
    EXPECT_TRUE (control.keyPressed (juce::KeyPress (juce::KeyPress::rightKey))); // already last: no change
    EXPECT_TRUE (control.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_FALSE (control.keyPressed (juce::KeyPress ('x')));
    EXPECT_EQ (changes, (std::vector<int> { 1, 2, 0 }));
}

TEST (LumSwitch, TogglesByClickAndKeyboardAndFadesWhenDisabled)
{
    Lum::Switch toggle;
    toggle.setSize (40, 22);
    EXPECT_FALSE (toggle.getToggleState());

    EXPECT_TRUE (toggle.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    pumpMessages();
    EXPECT_TRUE (toggle.getToggleState());

    // The track beside the knob: accent at full alpha, then at 0x66 disabled.
    EXPECT_EQ (paintOf (toggle).getPixelAt (6, 11).getAlpha(), 0xff);
    // The switch is still on, so x 6 shows the accent track, clear of the knob. 0x66 is 102 of
    // 255, or 40 percent.
    toggle.setEnabled (false);
    const auto faded = paintOf (toggle).getPixelAt (6, 11);
    EXPECT_EQ (faded.getAlpha(), 0x66);
    EXPECT_FALSE (toggle.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST (LumLinkText, OnlyTheTextReactsToTheMouse)
{
    Lum::LinkText link ("stratolume.audio", "https://stratolume.audio");
    link.setSize (280, 18);
    // The link is drawn at the editor's text size (readable in the smallest window).
    const int textWidth = (int) std::ceil (Gui::font (Gui::kTextHeight).getStringWidthFloat (link.text));
    // The text sits at the right edge and reacts from 2 pixels before its start: with a text 100
    // wide, x 178 hits and x 177 does not. Row 18 is already outside, as a height of 18 has rows 0
    // to 17.
    EXPECT_TRUE (link.hitTest (279, 7));
    EXPECT_TRUE (link.hitTest (280 - textWidth - 2, 7));
    EXPECT_FALSE (link.hitTest (280 - textWidth - 3, 7));
    EXPECT_FALSE (link.hitTest (279, 18));
}

TEST (LumLookAndFeel, SliderAtItsMinimumAndPrimaryButtons)
{
    Lum::LookAndFeel lookAndFeel;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // The component does not own the look and feel, so it is detached again once its checks are
    // done, before either object is destroyed.
    slider.setLookAndFeel (&lookAndFeel);
    slider.setRange (0.0, 100.0);
    slider.setValue (0.0);
    slider.setBounds (0, 0, 200, 26);

    const auto image = paintOf (slider);
    // The thumb (white) is centred on left, 7 pixels into the track area:
    // full white at its centre, nothing of it 9 pixels further right, where
    // only the faint track is.
    const int left = lookAndFeel.getSliderLayout (slider).sliderBounds.getX() + 7;
    EXPECT_GT (image.getPixelAt (left, 13).getBrightness(), 0.95f);
    EXPECT_LT (image.getPixelAt (left + 9, 13).getAlpha(), 0x40);
    slider.setLookAndFeel (nullptr);

    juce::TextButton primary ("Set");
    // A plain TextButton becomes a primary one through this property alone; no subclass is needed.
    primary.getProperties().set (Lum::kPrimaryProperty, true);
    primary.setLookAndFeel (&lookAndFeel);
    primary.setBounds (0, 0, 64, 30);
    // The pixel lies inside the rounded corner and away from the centred label, so it shows the
    // bare fill.
    EXPECT_EQ (paintOf (primary).getPixelAt (4, 4), Gui::accent);
    primary.setLookAndFeel (nullptr);
}
