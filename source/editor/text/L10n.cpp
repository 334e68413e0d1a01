/*
 * Looks up the editor's texts in English or Japanese and keeps the language in force. setSetting
 * turns the user's choice into a language, stores both in process-wide atomics and then raises
 * generation. The lookups read ja on every call and hand out fresh strings, so a text already on
 * screen keeps its old language until its owner asks again, which generation tells it to do. Every
 * lookup goes through entry, which uses the Str value as the row number in the table.
 */
#include "editor/text/L10n.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace
{
    // A row's position is its only link to its Str value, so a new identifier needs its row at the
    // same place or every later text shifts by one. Too many rows fail to compile, but too few do
    // not: the rows left over at the end would hold null pointers. Bars in the Japanese texts are
    // break marks and are never shown; the English texts need none, as they break at spaces.
    const std::array<L10n::Entry, (size_t) Str::count> table { {
        { "Thunderstorm", "雷雨" },
        { "Foggy", "霧" },
        { "Heavy snow", "大雪" },
        { "Snow", "雪" },
        { "Heavy rain", "大雨" },
        { "Rain", "雨" },
        { "Stormy wind", "暴風" },
        { "Freezing", "氷点下" },
        { "Scorching", "猛暑" },
        { "Cloudy", "曇り" },
        { "Clear", "晴れ" },
        { "Clear night", "晴れ (夜)" },
        { "Wind", "風" },
        { "gust", "突風" },
        { "Humidity", "湿度" },
        { "Rain", "雨" },
        { "Snow", "雪" },
        { "Cloud", "雲量" },
        { "Loading...", "取得中..." },
        { "(fixed)", "(固定)" },
        { "LIVE", "LIVE" },
        { "CACHED", "キャッシュ" },
        { "OFFLINE (last value)", "オフライン (前回の値)" },
        { "OFFLINE (fixed: sunny 20C)", "オフライン (固定: 晴れ 20C)" },
        { "locating...", "位置を取得中..." },
        { "fetching...", "天気を取得中..." },
        { "starting...", "起動中..." },
        { "updated {} min ago", "{}分前に更新" },
        { "updated {} h ago", "{}時間前に更新" },
        { "FROZEN", "固定中" },
        { "Location unknown (using Tokyo)", "位置を特定できません (東京を使用)" },
        { "Searching: {}", "検索中: {}" },
        { "City not found: {}", "都市が見つかりません: {}" },
        { "Pick one: {}", "候補から選んでください: {}" },
        { "Settings", "設定" },
        { "Weather influence", "天気の影響度" },
        { "Mix", "ミックス" },
        { "Location", "場所" },
        { "City (e.g. Fuchu, Tokyo)", "都市名 (例: 府中, 東京)" },
        { "Set", "決定" },
        { "Auto (IP)", "自動 (IP)" },
        { "Refresh", "更新" },
        { "Language / 言語", "Language / 言語" },
        { "Auto", "自動" },
        { "Freeze weather", "天気を固定" },
        // Explains what turning the switch on does; it must not read as the
        // state of the switch while it is off.
        { "Turn on to keep the weather of this moment", "オンにすると|今の|天気を|そのまま|保ちます" },
        { "Close", "閉じる" }, // spoken by screen readers for the settings panel's close button
        { "Audition weather", "天気を試聴" },
        { "Plays the chosen weather instead of the live one; saved with the project", "ライブの|代わりに|選んだ|天気で|鳴らします (プロジェクトに|保存)" },
        { "Live", "ライブ" },
        { "Frozen", "固定中" },
        { "{} (audition)", "{} (試聴)" },
        { "AUDITION (chosen, not live)", "試聴中 (ライブではありません)" },
        { "Clear, calm", "晴れ・穏やか" },
        { "Cold", "寒い" },
        { "Snow", "雪" },
        { "Heatwave", "猛暑" },
        { "Storm", "嵐" },
        { "Thunderstorm", "雷雨" },
        { "Fog at night", "夜の霧" },
        { "Rain", "雨" },
        { "All at once", "全部いっぺんに" },

        // What each meter shows, for its tooltip and screen readers.
        { "Cold: grittier, trembling, duller sound", "寒さ: ざらつき、|震え、|こもった音" },
        { "Heat: shimmering pitch wobble", "暑さ: ゆらめく|ピッチの|揺れ" },
        { "Wind: gusts in the volume", "風: 音量の|突風" },
        { "Rain: an echo that grows with the rain", "雨: 雨量に|応じた|エコー" },
        { "Snow: a large, soft reverb", "雪: 大きく|柔らかな|残響" },
        { "Fog: muffled tone and blurred reverb", "霧: こもった|音と|ぼやけた|残響" },
        { "Thunder: thunder cracks and tape drags", "雷: 雷鳴と|テープの|引きずり" },
        { "Cloud: a narrower stereo image", "雲量: ステレオの|広がりが|狭まる" },
        { "Low pressure (storm): slow, deep pitch wobble", "低気圧 (嵐): ゆっくり|深い|ピッチの|揺れ" },
        { "Night: a warmer, darker tone", "夜: 暖かく|暗い|音色" },

        // The freeze switch's hint while on, and why a freeze was refused.
        { "Keeps the weather from when you turned it on", "オンにした|時点の|天気を|保っています" },
        { "Can't freeze: only the fallback weather (offline)", "固定できません: オフラインで|代替の|天気のみ" },

        // The settings panel's own answer to Set, Auto (IP) and Refresh.
        { "Location set: {}", "場所を設定しました: {}" },
        { "Finding your location from your IP address...", "IPアドレスから位置を取得中..." },
        { "Location from your IP address: {}", "IPアドレスからの位置: {}" },
        { "Refreshing the weather...", "天気を更新中..." },
        { "Weather updated", "天気を更新しました" },
        { "No connection: showing the last weather", "接続できません: 前回の天気を表示中" },
        { "No connection: showing the fixed fallback (sunny 20C)", "接続できません: 代替の天気 (晴れ 20C) を表示中" },

        // The readings' own line for the pressure.
        { "Pressure", "気圧" },

        // Searches and lookups that got no answer, failed saves and a
        // damaged settings file.
        { "No connection: could not search for {}", "接続できません: {} を検索できませんでした" },
        { "No connection: location unknown (using Tokyo)", "接続できません: 位置を特定できません (東京を使用)" },
        { "No connection to the location service: keeping {}", "位置情報サービスに接続できません: {} のまま" },
        { "Location set, but not saved: {}", "場所を設定しましたが保存できません: {}" },
        { "Automatic location on, but not saved: {}", "自動に切り替えましたが保存できません: {}" },
        { "the settings folder cannot be created", "設定フォルダーを作成できません" },
        { "the settings folder is read-only", "設定フォルダーに書き込めません" },
        { "the disk is full", "ディスクがいっぱいです" },
        { "settings.json is a folder", "settings.json がフォルダーです" },
        { "a damaged settings file is in the way", "壊れた設定ファイルを退避できません" },
        { "the settings file cannot be written", "設定ファイルに書き込めません" },
        { "The settings file was damaged: kept as settings.json.damaged", "設定ファイルが壊れていました: settings.json.damaged として残しました" },
        { "The settings file is damaged and could not be set aside: nothing is saved", "設定ファイルが壊れていて退避できません: 何も保存しません" },

        // The depths page, the elements' names, a slider's name and the
        // main panel's marks.
        { "Depths", "デプス" },
        { "How strongly each part of the weather acts (100 % as it is)", "天気の要素ごとの効きの強さ (100 % でそのまま)" },
        { "Reset all to 100 %", "すべて 100 % に戻す" },
        { "Cold", "寒さ" },
        { "Heat", "暑さ" },
        { "Wind", "風" },
        { "Rain", "雨" },
        { "Snow", "雪" },
        { "Fog", "霧" },
        { "Thunder", "雷" },
        { "Cloud", "雲量" },
        { "Storm", "低気圧" },
        { "Night", "夜" },
        { "{} depth", "{}のデプス" },
        { "Depths not at 100 %: {}", "100 % 以外のデプス: {}" },
        // The meters' captions: in Japanese one character each, so they fit
        // one row under the meters.
        { "COLD", "寒" },
        { "HEAT", "暑" },
        { "WIND", "風" },
        { "RAIN", "雨" },
        { "SNOW", "雪" },
        { "FOG", "霧" },
        { "BOLT", "雷" },
        { "CLOUD", "雲" },
        { "STORM", "嵐" },
        { "NIGHT", "夜" },
        // The freeze hint while a weather is auditioned: it is not the
        // weather of the moment the switch was turned on.
        { "Plays the chosen weather instead of the live one", "ライブの|代わりに|選んだ|天気を|鳴らしています" },
    } };

    // The break marks as the table writes them (a visible bar, which no
    // Japanese text uses for itself).
    constexpr char kTableMark = '|';

    // An unset variable and one set to nothing both come back as an empty string, so callers need
    // a single test. The null check matters because a std::string must not be built from a null
    // pointer.
    std::string environmentValue (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? std::string (value) : std::string();
    }
}

namespace L10n
{
    // Until setSetting first runs, the choice is Auto but the texts are English, because the
    // system has not been asked yet.
    std::atomic<int> setting { 0 };
    std::atomic<bool> ja { false };
    // Only a difference from an earlier reading means anything; the number itself does not.
    std::atomic<int> generation { 0 };

    // Only the first three characters decide, so "ja_JP.UTF-8" passes on its underscore and
    // whatever follows is not looked at.
    bool isJapaneseTag (const std::string& tag)
    {
        // Lowered by hand for A to Z only, so the result does not depend on the C locale in force.
        std::string lower = tag;
        for (auto& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');

        // The length test comes first, so "j" and the empty tag end here and lower[2] below is
        // read only when a third character exists.
        if (lower.size() < 2 || lower.compare (0, 2, "ja") != 0)
            return false;
        // The language code must end after two letters: "jav" has a 'v' where a separator is
        // needed and is refused.
        return lower.size() == 2 || lower[2] == '-' || lower[2] == '_';
    }

    std::string systemLanguageTag()
    {
#if JUCE_LINUX || JUCE_BSD
        // LANGUAGE is the user's ordered list of preferred languages; the
        // locale variables name one locale, most specific first.
        const auto preferred = environmentValue ("LANGUAGE");
        // Without a colon, find gives npos and substr keeps the whole value; "ja:en" gives "ja".
        const auto first = preferred.substr (0, preferred.find (':'));
        // An empty first item, from an unset LANGUAGE or a value such as ":en", falls through to
        // the locale variables.
        if (! first.empty())
            return first;

        for (auto* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        {
            // A variable that is set but empty counts as unset, so the next one in the list gets
            // its turn.
            const auto value = environmentValue (name);
            if (! value.empty())
                return value;
        }
        // An empty tag is not Japanese, so Auto ends up as English when the environment names no
        // language.
        return {};
#else
        // The display language is what the system's own interface uses; the user's regional
        // language stands in only when the platform reports none.
        const auto preferred = juce::SystemStats::getDisplayLanguage();
        if (preferred.isNotEmpty())
            return preferred.toStdString();
        return juce::SystemStats::getUserLanguage().toStdString();
#endif
    }

    // The system is asked only here and only for Auto, so a system language changed later takes
    // effect at the next call.
    void setSetting (int choice)
    {
        // Values outside the range are pulled to the nearest choice: 7 becomes 2 (Japanese) and -1
        // becomes 0 (Auto).
        choice = juce::jlimit (0, 2, choice);

        bool japanese = choice == 2;
        if (choice == 0)
            japanese = isJapaneseTag (systemLanguageTag());

        // exchange stores the new value and returns the old one in a single step, which gives the
        // comparison below its previous state. Both stores come before generation is raised, so
        // whoever sees the new count also reads the new language.
        const int previousSetting = setting.exchange (choice);
        const bool previousJapanese = ja.exchange (japanese);

        // A changed choice counts even when the language stays: going from Auto on a Japanese
        // system to Japanese leaves ja true but still raises generation. Setting the same choice
        // again with the same outcome does not.
        if (previousSetting != choice || previousJapanese != japanese)
            generation.fetch_add (1);
    }

    // The reference points into the constant table and stays valid for the life of the process.
    const Entry& entry (Str id)
    {
        // A value outside the table is pulled to its first or last row instead of reading past it;
        // Str::count, one past the end, gives the last row.
        const auto index = juce::jlimit (0, (int) table.size() - 1, (int) id);
        return table[(size_t) index];
    }

    // For texts on one line or outside the editor's own layout, where a break mark would only be a
    // stray character.
    juce::String tr (Str id)
    {
        const auto& e = entry (id);
        if (! ja.load())
            return juce::String::fromUTF8 (e.english);
        auto text = juce::String::fromUTF8 (e.japanese);
        // A byte search is enough, because a bar is plain ASCII and never appears inside a
        // multi-byte UTF-8 character. Texts without marks skip the second string.
        return std::strchr (e.japanese, kTableMark) != nullptr ? text.removeCharacters (juce::String::charToString (kTableMark)) : text;
    }

    // English texts come back without marks, since their spaces already say where a line may
    // break.
    juce::String phrased (Str id)
    {
        const auto& e = entry (id);
        if (! ja.load())
            return juce::String::fromUTF8 (e.english);
        // Each bar is swapped for the zero-width space, one character for one, so the result must
        // go through withoutBreakMarks before it is used as plain text.
        return juce::String::fromUTF8 (e.japanese).replaceCharacter (kTableMark, kBreakMark);
    }

    // Works on text that has already left the table. It removes the zero-width spaces that phrased
    // put in, not the table's bars, which neither tr nor phrased lets through.
    juce::String withoutBreakMarks (const juce::String& text)
    {
        return text.removeCharacters (juce::String::charToString (kBreakMark));
    }

    // Built on tr, so the table's break marks are gone from the result. A text without "{}" comes
    // back unchanged and the value is dropped.
    juce::String format (Str id, const juce::String& value)
    {
        return tr (id).replace ("{}", value);
    }
}
