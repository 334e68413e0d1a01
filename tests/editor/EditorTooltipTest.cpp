#include "editor/EditorPicture.h"
#include "editor/widgets/Gui.h"
#include "editor/widgets/LumLookAndFeel.h"
#include "support/EditorTestKit.h"

#include <gtest/gtest.h>

using EditorTestKit::Rig;

namespace
{
    const Str kMeanings[] { Str::MeterCold, Str::MeterHeat, Str::MeterWind, Str::MeterRain, Str::MeterSnow,
                            Str::MeterFog, Str::MeterThunder, Str::MeterCloud, Str::MeterStorm, Str::MeterNight };

    void sizeTo (StratolumeAudioProcessorEditor& editor, int width)
    {
        editor.setSize (width, juce::roundToInt (width * 364.0 / 600.0));
    }

    // The tooltip window as the window shows it, at the window's scale.
    juce::Image tipPicture (StratolumeAudioProcessorEditor& editor)
    {
        auto& tip = editor.getTooltipWindow();
        const float scale = (float) editor.getWidth() / 600.0f;
        return tip.createComponentSnapshot (tip.getLocalBounds(), true, scale);
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
}

// The meters' tooltips are drawn by the editor's own look-and-feel in the
// editor font, so Japanese tips show their characters, not empty boxes.
TEST (EditorTooltip, DrawnWithTheEditorsLookAndFeelAndFont)
{
    Rig rig;
    auto editor = rig.openEditor();
    auto& tip = editor->getTooltipWindow();
    auto* look = dynamic_cast<Lum::LookAndFeel*> (&tip.getLookAndFeel());
    ASSERT_NE (look, nullptr) << "the tip is drawn with the editor's look-and-feel";
    EXPECT_EQ (look, &editor->getLookAndFeel());

    ASSERT_TRUE (Gui::fontName().isNotEmpty()) << "the set-up installs a Japanese font";
    EXPECT_EQ (Lum::LookAndFeel::tooltipFont().getTypefaceName(), Gui::fontName());
    EXPECT_EQ (Lum::LookAndFeel::tooltipFont().getTypefacePtr()->getName(), Gui::fontName());

    // Every character a Japanese tip shows is drawn as itself: a character
    // the font lacks (a private-use one) draws the same empty box whatever
    // it stands for, so each tip is drawn again with all its non-ASCII
    // characters swapped for one the font has no glyph for.
    L10n::setSetting (2);
    editor->refresh();
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE (EditorPicture::showMeterTooltip (*editor, i));
        const auto shown = tipPicture (*editor);

        juce::String boxes;
        for (auto p = L10n::phrased (kMeanings[i]).getCharPointer(); ! p.isEmpty(); ++p)
            boxes += juce::String::charToString (*p < 0x80 || *p == L10n::kBreakMark ? *p : (juce::juce_wchar) 0xe000);
        tip.displayTip (tip.getScreenPosition(), boxes);
        const auto asBoxes = tipPicture (*editor);
        EXPECT_FALSE (samePixels (shown, asBoxes)) << "meter " << i << ": the tip shows empty boxes";
        tip.hideTip();
    }
}

// The tip scales with the window, text and box alike: at 400 px its capitals
// are still at least 7 px, at 1200 px three times that size.
TEST (EditorTooltip, ScalesWithTheWindow)
{
    Rig rig;
    auto editor = rig.openEditor();
    auto& tip = editor->getTooltipWindow();

    for (int language : { 1, 2 })
    {
        L10n::setSetting (language);
        editor->refresh();
        juce::Rectangle<float> at600;
        for (int width : { 600, 400, 1200 })
        {
            sizeTo (*editor, width);
            ASSERT_TRUE (EditorPicture::showMeterTooltip (*editor, 8));
            const auto onWindow = editor->getLocalArea (&tip, tip.getLocalBounds().toFloat());
            if (width == 600)
                at600 = onWindow;
            const float scale = (float) width / 600.0f;
            EXPECT_NEAR (onWindow.getWidth(), at600.getWidth() * scale, 2.0f) << width;
            EXPECT_NEAR (onWindow.getHeight(), at600.getHeight() * scale, 2.0f) << width;
            EXPECT_TRUE (editor->getLocalBounds().toFloat().contains (onWindow)) << width;

            juce::GlyphArrangement capital;
            capital.addLineOfText (Lum::LookAndFeel::tooltipFont(), "H", 0.0f, 0.0f);
            EXPECT_GE (capital.getBoundingBox (0, 1, true).getHeight() * scale, width == 400 ? 7.0f : 10.0f) << width;
            tip.hideTip();
        }
    }
}
