#include "editor/panels/Audition.h"
#include "editor/widgets/LumLookAndFeel.h"
#include "support/EditorTestKit.h"

#include <gtest/gtest.h>

using EditorTestKit::Rig;

namespace
{
    // Where a line of the text may end: after a space, or at a break mark
    // (offsets in the text without its marks).
    std::set<int> breakOpportunities (const juce::String& phrased)
    {
        std::set<int> allowed;
        int offset = 0;
        for (auto p = phrased.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (*p == L10n::kBreakMark)
            {
                allowed.insert (offset);
                continue;
            }
            ++offset;
            if (*p == ' ')
                allowed.insert (offset);
        }
        return allowed;
    }

    // Checks that lines are the text broken at its opportunities alone, that
    // there are no more than fit and each is no wider than its box.
    void expectPhraseBreaks (const juce::StringArray& lines, const juce::String& phrased, const juce::Font& font,
                             float width, int maxLines, const juce::String& where)
    {
        const auto plain = L10n::withoutBreakMarks (phrased);
        const auto allowed = breakOpportunities (phrased);
        EXPECT_LE (lines.size(), maxLines) << where << ": " << plain;
        int at = 0;
        for (int i = 0; i < lines.size(); ++i)
        {
            while (at < plain.length() && plain[at] == ' ')
                ++at;
            ASSERT_EQ (plain.substring (at, at + lines[i].length()), lines[i]) << where << ": lines are the text in order";
            at += lines[i].length();
            if (i + 1 < lines.size())
            {
                const bool atSpace = at < plain.length() && plain[at] == ' ';
                EXPECT_TRUE (atSpace || allowed.count (at) > 0)
                    << where << ": a line breaks inside a phrase: " << lines[i] << " / " << plain.substring (at);
            }
            EXPECT_LE (font.getStringWidthFloat (lines[i]), width) << where << ": too wide: " << lines[i];
        }
        EXPECT_EQ (at, plain.trimEnd().length()) << where << ": nothing is left out";
    }

    void collectLabels (juce::Component& parent, std::vector<juce::Label*>& labels)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
                labels.push_back (label);
            collectLabels (*child, labels);
        }
    }
}

// Every text laid out on more than one line, in both languages and at the
// smallest, the design and the largest window: each line break falls between
// words or between marked Japanese phrases, never inside one, and the lines
// fit their box. The freeze hint is checked with each of its texts.
TEST (LineBreaks, MultiLineTextsBreakBetweenPhrasesOnly)
{
    Rig rig;
    auto editor = rig.openEditor();
    auto& settings = editor->getSettingsPanel();
    auto& look = dynamic_cast<Lum::LookAndFeel&> (editor->getLookAndFeel());
    editor->toggleSettings();
    editor->getDepthsPanel().setBounds (settings.getBounds()); // laid out as when it is open

    const Str hints[] { Str::FreezeHint, Str::FreezeHintOn, Str::FreezeRefusedFallback, Str::FreezeHintAudition };
    const Str tips[] { Str::MeterCold, Str::MeterHeat, Str::MeterWind, Str::MeterRain, Str::MeterSnow,
                       Str::MeterFog, Str::MeterThunder, Str::MeterCloud, Str::MeterStorm, Str::MeterNight };

    int multiLine = 0;
    for (int language : { 2, 1 })
    {
        L10n::setSetting (language);
        editor->refresh();
        for (int width : { 400, 600, 1200 })
        {
            editor->setSize (width, juce::roundToInt (width * 364.0 / 600.0));
            const auto where = juce::String (language == 2 ? "ja " : "en ") + juce::String (width) + " px";

            std::vector<juce::Label*> labels;
            collectLabels (settings, labels);
            collectLabels (editor->getDepthsPanel(), labels);
            for (auto* label : labels)
            {
                const auto layout = look.layoutLabel (*label);
                expectPhraseBreaks (layout.lines, label->getText(), layout.font, (float) layout.area.getWidth(),
                                    layout.maxLines, where + " " + label->getText());
                multiLine += layout.lines.size() > 1 ? 1 : 0;
            }

            for (auto id : hints)
            {
                settings.freezeHint.setText (L10n::phrased (id), juce::dontSendNotification);
                const auto layout = look.layoutLabel (settings.freezeHint);
                expectPhraseBreaks (layout.lines, L10n::phrased (id), layout.font, (float) layout.area.getWidth(),
                                    layout.maxLines, where + " freeze hint");
                EXPECT_EQ (layout.lines.size(), 2) << where << ": the hint takes its two lines";
            }
            settings.showFreezeState();

            for (auto id : tips)
            {
                const auto lines = Lum::LookAndFeel::tooltipLines (L10n::phrased (id));
                expectPhraseBreaks (lines, L10n::phrased (id), Lum::LookAndFeel::tooltipFont(),
                                    Lum::LookAndFeel::kTooltipMaxTextWidth, 2, where + " tooltip");
            }
        }
    }
    EXPECT_GT (multiLine, 0) << "some label is laid out on several lines";
}

// With a weather auditioned, the freeze hint says what the audition does,
// in both languages; Live and a plain freeze bring their own hints back.
TEST (LineBreaks, TheFreezeHintSaysWhatAnAuditionDoes)
{
    Rig rig;
    auto editor = rig.openEditor();
    auto& settings = editor->getSettingsPanel();
    for (int language : { 1, 2 })
    {
        L10n::setSetting (language);
        editor->refresh();
        settings.auditionControl.choose (3);
        editor->refresh();
        ASSERT_TRUE (rig.processor->isFrozen());
        EXPECT_EQ (settings.freezeHint.getText(), L10n::phrased (Str::FreezeHintAudition));
        EXPECT_EQ (settings.freezeSwitch.getDescription(), L10n::tr (Str::FreezeHintAudition));
        EXPECT_NE (L10n::tr (Str::FreezeHintAudition), L10n::tr (Str::FreezeHintOn));

        settings.auditionControl.choose (Audition::kLive);
        editor->refresh();
        EXPECT_EQ (settings.freezeHint.getText(), L10n::phrased (Str::FreezeHint));
    }
    EXPECT_EQ (L10n::tr (Str::FreezeHintAudition), juce::String::fromUTF8 ("ライブの代わりに選んだ天気を鳴らしています"));
    L10n::setSetting (1);
    EXPECT_EQ (L10n::tr (Str::FreezeHintAudition), "Plays the chosen weather instead of the live one");
}
