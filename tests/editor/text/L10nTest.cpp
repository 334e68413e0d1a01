/*
 * Checks the editor's text table, the choice of language and the texts built from both. The tests
 * work on process-wide state in L10n (setting, ja and generation), which setSetting changes: 0
 * follows the system language, 1 is English and 2 is Japanese. A test that needs a known system
 * language creates a SystemLanguage first and calls setSetting afterwards, so that the locale
 * variables are in place when the language is worked out. That state outlives a test, so whoever
 * changes it puts it back at the end.
 */
#include "editor/text/L10n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace
{
    // Sets the locale variables the system language is read from and puts
    // them and the language state back afterwards.
    class SystemLanguage
    {
    public:
        // An argument left empty unsets its variable, so a test that names only a language doesn't
        // pick up the locale of the machine it runs on.
        SystemLanguage (const char* language, const char* lcAll = "", const char* lcMessages = "", const char* lang = "")
        {
            for (auto* name : kNames)
            {
                const char* old = std::getenv (name);
                // The value is copied because a later setenv may invalidate the pointer from
                // getenv. An empty optional means the variable did not exist, which the destructor
                // has to tell apart from one set to an empty text.
                saved.push_back (old != nullptr ? std::optional<std::string> (old) : std::nullopt);
            }
            set ("LANGUAGE", language);
            set ("LC_ALL", lcAll);
            set ("LC_MESSAGES", lcMessages);
            set ("LANG", lang);
        }

        ~SystemLanguage()
        {
            // Entries of saved are matched to names by index, so the constructor must fill it in
            // the order of kNames.
            for (size_t i = 0; i < std::size (kNames); ++i)
            {
                if (saved[i])
                    setenv (kNames[i], saved[i]->c_str(), 1);
                else
                    unsetenv (kNames[i]);
            }
            // This comes after the variables are restored: if the saved setting is 0, the language
            // is worked out again from the original locale, not the test's.
            L10n::setSetting (savedSetting);
        }

    private:
        static void set (const char* name, const char* value)
        {
            if (*value != 0)
                setenv (name, value, 1);
            else
                unsetenv (name);
        }

        static constexpr const char* kNames[] { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
        std::vector<std::optional<std::string>> saved;
        // Initialised before the constructor body and before the test can call setSetting, so it
        // holds the setting from before the test.
        int savedSetting = L10n::setting.load();
    };
}

TEST (L10n, TableHoldsBothLanguagesInIdentifierOrder)
{
    EXPECT_STREQ (L10n::entry (Str::Thunderstorm).english, "Thunderstorm");
    EXPECT_STREQ (L10n::entry (Str::Thunderstorm).japanese, "雷雨");
    EXPECT_STREQ (L10n::entry (Str::OfflineFixed).english, "OFFLINE (fixed: sunny 20C)");
    EXPECT_STREQ (L10n::entry (Str::LocationUnknown).japanese, "位置を特定できません (東京を使用)");
    // The hint explains what the switch does instead of stating a freeze.
    EXPECT_STREQ (L10n::entry (Str::FreezeHint).english, "Turn on to keep the weather of this moment");
    // The table marks where a Japanese line may break; tr () shows the text
    // without the marks, phrased () with a zero-width space at each.
    EXPECT_STREQ (L10n::entry (Str::FreezeHint).japanese, "オンにすると|今の|天気を|そのまま|保ちます");
    // Pins the numbers themselves: an identifier inserted ahead of these two would shift them and
    // fail here.
    EXPECT_EQ ((int) Str::FreezeHint, 45);
    EXPECT_EQ ((int) Str::Close, 46);

    for (int i = 0; i < (int) Str::count; ++i)
    {
        const auto& e = L10n::entry ((Str) i);
        EXPECT_GT (std::strlen (e.english), 0u) << i;
        EXPECT_GT (std::strlen (e.japanese), 0u) << i;
    }
}

TEST (L10n, ExplicitChoicesAreClampedAndSelectTheirLanguage)
{
    const SystemLanguage english ("en_US");

    L10n::setSetting (7);
    EXPECT_EQ (L10n::setting.load(), 2);
    EXPECT_EQ (L10n::tr (Str::Settings), juce::String::fromUTF8 ("設定"));

    L10n::setSetting (1);
    EXPECT_EQ (L10n::tr (Str::Settings), "Settings");

    // -3 is clamped to 0, which follows the system, so the English result comes from the en_US set
    // above and not from an explicit choice.
    L10n::setSetting (-3);
    EXPECT_EQ (L10n::setting.load(), 0);
    EXPECT_FALSE (L10n::ja.load());
}

TEST (L10n, TagTestAcceptsJapaneseTagsOnly)
{
    // Case is ignored and either separator may follow the two letters, but a third letter makes
    // another language: "jav" starts with "ja" and must fail.
    for (auto* tag : { "ja", "ja-JP", "JA_jp", "ja_JP.UTF-8" })
        EXPECT_TRUE (L10n::isJapaneseTag (tag)) << tag;
    for (auto* tag : { "jav-ID", "jav", "j", "en-JP", "zh-Hans", "", "C" })
        EXPECT_FALSE (L10n::isJapaneseTag (tag)) << tag;
}

TEST (L10n, AutoFollowsTheFirstPreferredLanguageThenTheLocale)
{
    struct Case
    {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool japanese;
    };
    // Only the first entry of LANGUAGE counts: "en_GB:ja" stays English even with a Japanese LANG.
    // When it is empty, LC_ALL wins over LC_MESSAGES, and that over LANG. In the last case the
    // first entry is empty, and the "ja" behind it is not picked up.
    const Case cases[] {
        { "ja:en", "", "", "en_US.UTF-8", true },
        { "en_GB:ja", "", "", "ja_JP.UTF-8", false },
        { "", "ja_JP.UTF-8", "en_US", "en_US", true },
        { "", "", "ja_JP", "en_US", true },
        { "", "", "", "ja_JP.UTF-8", true },
        { "", "", "", "jav_ID", false },
        { "", "", "", "", false },
        { ":ja", "", "", "en_US", false },
    };

    for (const auto& c : cases)
    {
        const SystemLanguage system (c.language, c.lcAll, c.lcMessages, c.lang);
        L10n::setSetting (0);
        EXPECT_EQ (L10n::ja.load(), c.japanese) << c.language << " / " << c.lcAll << " / " << c.lcMessages << " / " << c.lang;
    }
}

TEST (L10n, GenerationCountsRealChangesOnly)
{
    const SystemLanguage japanese ("ja_JP");

    // Starting from 1 makes the next call a real change whatever the setting was before; the
    // repeated 0 must then add nothing.
    L10n::setSetting (1);
    const int before = L10n::generation.load();
    L10n::setSetting (0);
    L10n::setSetting (0);
    EXPECT_EQ (L10n::generation.load(), before + 1);

    // Auto on a Japanese system to Japanese: same texts, new choice.
    L10n::setSetting (2);
    EXPECT_TRUE (L10n::ja.load());
    EXPECT_EQ (L10n::generation.load(), before + 2);
}

TEST (L10n, FormatReplacesEveryPlaceholder)
{
    const SystemLanguage english ("en");

    L10n::setSetting (1);
    EXPECT_EQ (L10n::format (Str::UpdatedMinutesAgo, "5"), "updated 5 min ago");
    EXPECT_EQ (L10n::format (Str::Settings, "5"), "Settings");

    L10n::setSetting (2);
    EXPECT_EQ (L10n::format (Str::UpdatedMinutesAgo, "5"), juce::String::fromUTF8 ("5分前に更新"));
    // The inserted value is not searched again, so a location named "{}" comes out as typed.
    EXPECT_EQ (L10n::format (Str::Searching, "{}"), juce::String::fromUTF8 ("検索中: {}"));
}

// Japanese texts carry marks where a line may break; the English ones need
// none. tr () never shows a mark, phrased () gives each as a zero-width space.
TEST (L10n, BreakMarksStayOutOfTheShownTexts)
{
    // Only the explicit settings 1 and 2 are used below, so no SystemLanguage is needed and the
    // setting is restored by hand. The checks are EXPECT, not ASSERT, so a failure doesn't return
    // before that happens.
    const int savedSetting = L10n::setting.load();
    const juce::String mark = juce::String::charToString (L10n::kBreakMark);
    int marked = 0;
    for (int i = 0; i < (int) Str::count; ++i)
    {
        const auto id = (Str) i;
        EXPECT_EQ (std::strchr (L10n::entry (id).english, '|'), nullptr) << i;
        L10n::setSetting (1);
        EXPECT_EQ (L10n::phrased (id), L10n::tr (id)) << i;
        L10n::setSetting (2);
        EXPECT_FALSE (L10n::tr (id).containsChar ('|')) << i;
        EXPECT_FALSE (L10n::tr (id).contains (mark)) << i;
        EXPECT_FALSE (L10n::phrased (id).containsChar ('|')) << i;
        EXPECT_EQ (L10n::withoutBreakMarks (L10n::phrased (id)), L10n::tr (id)) << i;
        marked += L10n::phrased (id).contains (mark) ? 1 : 0;
    }
    EXPECT_GE (marked, 14) << "the freeze hints and the meters' meanings are marked";
    L10n::setSetting (2);
    EXPECT_EQ (L10n::phrased (Str::FreezeHint),
               juce::String::fromUTF8 ("オンにすると") + mark + juce::String::fromUTF8 ("今の") + mark + juce::String::fromUTF8 ("天気を") + mark
                   + juce::String::fromUTF8 ("そのまま") + mark + juce::String::fromUTF8 ("保ちます"));
    L10n::setSetting (savedSetting);
}
