/*
 * Checks how settings text becomes a Settings value and how a Settings value becomes a file again.
 * Most tests pass JSON through load(), which writes it to a temporary folder and reads it with
 * SettingsFile::tryLoad, then look at which values were kept, corrected or dropped. Others write
 * with save() or toText() and read the result back, so that reader and writer must agree on keys
 * and form. The remaining ones cover paths that cannot be read or written and bytes that are not
 * valid UTF-8.
 */
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

using namespace ServiceTestKit;

namespace
{
    // Each call uses a folder of its own, so no case sees another's file. When tryLoad fails, the
    // caller gets the Settings as the failed load left them, which lets tests check that the
    // defaults survived. Pass ok to learn the result; without it just the values matter.
    Settings load (const juce::String& text, bool* ok = nullptr)
    {
        TempFolder folder;
        writeText (folder.get(), text);
        Settings s;
        const bool loaded = SettingsFile::tryLoad (folder.settingsFile(), s);
        if (ok != nullptr)
            *ok = loaded;
        return s;
    }

    // The two markers of a place in the present form, to be put at the end of a "loc" object. The
    // text before it has to supply the comma.
    const char* const currentLoc = R"("coordDigits":2,"nameRule":2)";
}

TEST (SettingsFile, MissingOrBrokenFilesLeaveTheDefaults)
{
    TempFolder folder;
    Settings s;
    // Set before loading, so a failed load that reset or half filled the caller's settings would
    // show.
    s.language = 2;
    EXPECT_FALSE (SettingsFile::tryLoad (folder.settingsFile(), s));
    EXPECT_EQ (s.language, 2);

    // The same path is now a folder: something exists there, yet it must fail like a missing file.
    folder.settingsFile().createDirectory();
    EXPECT_FALSE (SettingsFile::tryLoad (folder.settingsFile(), s));

    // The last entry is a UTF-8 byte-order mark followed by an object that is never closed.
    const char* broken[] { "", "not json", "[1,2]", "\"text\"", "{\"language\": ", "\xEF\xBB\xBF{" };
    for (auto* text : broken)
    {
        bool ok = true;
        const auto loaded = load (text, &ok);
        EXPECT_FALSE (ok) << text;
        EXPECT_TRUE (loaded.autoLocation);
        EXPECT_FALSE (loaded.loc.valid);
    }

    bool ok = true;
    // 50,000 nested objects of 5 characters make 250,000 bytes, well under the 1 MiB limit, so the
    // size is not what refuses it. Loading must return false and not run out of stack.
    load (juce::String::repeatedString ("{\"a\":", 50000), &ok);
    EXPECT_FALSE (ok);
}

TEST (SettingsFile, LanguageAndAutoLocationAreRead)
{
    // "en" reads as 1 and "ja" as 2; other values give 0. A missing autoLocation leaves it on.
    auto s = load (R"({"language": "ja"})");
    EXPECT_EQ (s.language, 2);
    EXPECT_TRUE (s.autoLocation);

    EXPECT_EQ (load (R"({"language": "en", "autoLocation": false})").language, 1);
    EXPECT_FALSE (load (R"({"language": "en", "autoLocation": false})").autoLocation);
    EXPECT_EQ (load (R"({"language": "fr"})").language, 0);
    // The number 2 is what the program holds for "ja", but the file stores codes as text, so a
    // number is not taken.
    EXPECT_EQ (load (R"({"language": 2})").language, 0);

    // An unknown language is not carried along: "fr" is read as 0 and written back as "auto".
    Settings french = load (R"({"language": "fr"})");
    EXPECT_TRUE (SettingsFile::toText (french).contains ("\"language\": \"auto\""));
}

TEST (SettingsFile, LocationsAreCheckedAndOldOnesRenamed)
{
    // Coordinates may be stored as numeric text. With both current markers, the name's approval
    // and the time are kept.
    auto s = load (juce::String (R"({"loc": {"lat": "35.67", "lon": "139.48", "name": "Fuchu", "source": "city", "country": "JP",
                                 "detail": "Fuchu", "detailOsm": "R1758858", "nameOk": true, "time": 1700000000000, )")
                   + currentLoc + "}}");
    ASSERT_TRUE (s.loc.valid);
    EXPECT_DOUBLE_EQ (s.loc.lat, 35.67);
    EXPECT_EQ (s.loc.source, "city");
    EXPECT_EQ (s.loc.detailOsm, "R1758858");
    EXPECT_TRUE (s.loc.nameOk);
    EXPECT_EQ (s.loc.time, 1700000000000);

    // Refused in turn: the point 0, 0, a latitude above 90, a longitude above 180, a word, and a
    // missing latitude. The file still loads; the place alone is marked as not valid.
    for (auto* coordinates : { R"("lat": 0, "lon": 0)", R"("lat": 91, "lon": 10)", R"("lat": 10, "lon": 180.5)",
                               R"("lat": "north", "lon": 10)", R"("lon": 10)" })
        EXPECT_FALSE (load (juce::String ("{\"loc\": {") + coordinates + "}}").loc.valid) << coordinates;

    // Written before coordinates had two decimals: located and named again.
    s = load (R"({"loc": {"lat": 35.7, "lon": 139.5, "name": "Fuchu", "nameOk": true, "geoId": 7, "time": 1700000000000}})");
    // Without coordDigits the place stays usable, but nameOk, geoId and time are cleared.
    ASSERT_TRUE (s.loc.valid);
    EXPECT_EQ (s.loc.source, "auto");
    EXPECT_FALSE (s.loc.nameOk);
    EXPECT_EQ (s.loc.geoId, 0);
    EXPECT_EQ (s.loc.time, 0);

    // Has the current coordDigits but an older nameRule: nameOk is dropped, while the time of 5
    // stays, unlike in the case above.
    s = load (R"({"loc": {"lat": 35.7, "lon": 139.5, "source": "city", "nameOk": true, "time": 5, "coordDigits": 2, "nameRule": 1}})");
    EXPECT_FALSE (s.loc.nameOk);
    EXPECT_EQ (s.loc.time, 5);

    // Even with both current markers, nameOk and geoId are not kept for a place stored with
    // neither a name nor a source.
    s = load (juce::String (R"({"loc": {"lat": 35.7, "lon": 139.5, "nameOk": true, "geoId": 5, )") + currentLoc + "}}");
    EXPECT_FALSE (s.loc.nameOk);
    EXPECT_EQ (s.loc.geoId, 0);
}

TEST (SettingsFile, OsmReferencesOfAnyOtherFormAreDropped)
{
    // Accepted is one capital N, W or R followed by a whole number, which may be negative. The
    // entire text must match, so "R12 " is dropped for its trailing space and not trimmed to
    // "R12". The long run of nines is beyond a 64-bit integer.
    const std::pair<const char*, const char*> cases[] {
        { "R1758858", "R1758858" },
        { "N42", "N42" },
        { "W-5", "W-5" },
        { "X42", "" },
        { "r42", "" },
        { "R", "" },
        { "R12&polygon_geojson=1", "" },
        { "R12 ", "" },
        { "R1,N2", "" },
        { "R99999999999999999999999", "" },
    };
    for (const auto& [stored, read] : cases)
    {
        const auto s = load (juce::String (R"({"loc": {"lat": 35.7, "lon": 139.5, "source": "city", "detailOsm": ")") + stored + "\"}}");
        EXPECT_EQ (s.loc.detailOsm, read) << stored;
    }
}

// The keys the file has always used, one a reading: a file written by any
// build reads every reading back under its own key, and is written so again.
TEST (SettingsFile, LastWeatherKeepsEachReadingUnderItsOwnKey)
{
    // The readings all differ, so two swapped keys cannot go unnoticed.
    const auto s = load (R"({"lastWeather": {"lat": 1, "lon": 1, "t": -3.5, "r": 1.5, "s": 2.5, "w": 4.5, "g": 6.5,)"
                         R"("h": 81, "c": 91, "p": 1001, "d": 0, "k": 1, "time": 9}})");
    ASSERT_TRUE (s.lastWeather.valid);
    const auto& w = s.lastWeather.weather;
    EXPECT_FLOAT_EQ (w.temperature, -3.5f);
    EXPECT_FLOAT_EQ (w.rain, 1.5f);
    EXPECT_FLOAT_EQ (w.snow, 2.5f);
    EXPECT_FLOAT_EQ (w.wind, 4.5f);
    EXPECT_FLOAT_EQ (w.gust, 6.5f);
    EXPECT_FLOAT_EQ (w.humidity, 81.0f);
    EXPECT_FLOAT_EQ (w.cloud, 91.0f);
    EXPECT_FLOAT_EQ (w.pressure, 1001.0f);
    EXPECT_FALSE (w.isDay);
    EXPECT_EQ (w.kind, 1);

    const auto written = juce::JSON::parse (SettingsFile::toText (s))["lastWeather"];
    // These values have exact binary forms, so they pass from float to double unchanged and can be
    // compared as doubles.
    const std::pair<const char*, double> keys[] { { "t", -3.5 }, { "r", 1.5 }, { "s", 2.5 }, { "w", 4.5 }, { "g", 6.5 }, { "h", 81.0 }, { "c", 91.0 }, { "p", 1001.0 }, { "d", 0.0 }, { "k", 1.0 } };
    for (const auto& [key, value] : keys)
        EXPECT_DOUBLE_EQ ((double) written[key], value) << key;
}

TEST (SettingsFile, LastWeatherIsReadWithItsDefaults)
{
    // Shows the corrections together: "4.5" is taken as a number, kind 7 is limited to 2, 0.4
    // counts as night, the time loses its fraction, and the missing pressure becomes 1013.
    auto s = load (R"({"lastWeather": {"lat": 35.67, "lon": 139.48, "t": "4.5", "k": 7, "d": 0.4, "time": 1700000000000.9}})");
    ASSERT_TRUE (s.lastWeather.valid);
    EXPECT_FLOAT_EQ (s.lastWeather.weather.temperature, 4.5f);
    EXPECT_EQ (s.lastWeather.weather.kind, 2);
    EXPECT_FALSE (s.lastWeather.weather.isDay);
    EXPECT_FLOAT_EQ (s.lastWeather.weather.pressure, 1013.0f);
    EXPECT_EQ (s.lastWeather.time, 1700000000000);

    // The lower end of the same limit: -4 becomes 0.
    EXPECT_EQ (load (R"({"lastWeather": {"lat": 1, "lon": 1, "t": 1, "k": -4, "time": 9}})").lastWeather.weather.kind, 0);
    // Without a time, with time 0 or without a temperature, the last weather as a whole is not
    // valid.
    EXPECT_FALSE (load (R"({"lastWeather": {"lat": 1, "lon": 1, "t": 1}})").lastWeather.valid);
    EXPECT_FALSE (load (R"({"lastWeather": {"lat": 1, "lon": 1, "t": 1, "time": 0}})").lastWeather.valid);
    EXPECT_FALSE (load (R"({"lastWeather": {"lat": 1, "lon": 1, "time": 9}})").lastWeather.valid);

    // Beyond a float's range: no infinity may reach the file written back.
    EXPECT_FALSE (load (R"({"lastWeather": {"lat": 1, "lon": 1, "t": 2e46, "time": 9}})").lastWeather.valid);
    // A float ends near 3.4e38, so -1e39 would become an infinity. Numeric text is held to the
    // same range as a number.
    EXPECT_FALSE (load (R"({"lastWeather": {"lat": 1, "lon": 1, "t": "-1e39", "time": 9}})").lastWeather.valid);
    EXPECT_FALSE (load (R"({"lastWeather": {"lat": "1e999", "lon": 1, "t": 1, "time": 9}})").lastWeather.valid);
    // Rain is optional, so 1e300 falls back to the default and the rest is kept. The pressure of
    // -3e38 still fits in a float and is read as it stands.
    const auto wild = load (R"({"lastWeather": {"lat": 1, "lon": 1, "t": 1, "r": 1e300, "p": "-3e38", "time": 9}})");
    ASSERT_TRUE (wild.lastWeather.valid);
    EXPECT_FLOAT_EQ (wild.lastWeather.weather.rain, WeatherState().rain);
    EXPECT_FLOAT_EQ (wild.lastWeather.weather.pressure, -3e38f);
    EXPECT_FALSE (SettingsFile::toText (wild).contains ("inf"));
}

TEST (SettingsFile, SavedFilesReadBackWholeInTheirFixedForm)
{
    TempFolder folder;
    Settings s;
    s.autoLocation = false;
    s.language = 2;
    s.loc = city (juce::String::fromUTF8 ("府中市, 東京都"), 35.67, 139.48);
    s.loc.detail = juce::String::fromUTF8 ("府中市");
    s.loc.detailOsm = "R1758858";
    s.lastWeather.valid = true;
    s.lastWeather.lat = 35.67;
    s.lastWeather.lon = 139.48;
    s.lastWeather.weather.temperature = 3.25f;
    s.lastWeather.weather.kind = 1;
    s.lastWeather.weather.isDay = false;
    s.lastWeather.time = 1700000000123;

    // Neither "new" nor "folder" exists yet, so save() has to create both levels.
    const auto file = SettingsFile::fileIn (folder.get().getChildFile ("new").getChildFile ("folder"));
    ASSERT_TRUE (SettingsFile::save (file, s).ok());

    Settings back;
    ASSERT_TRUE (SettingsFile::tryLoad (file, back));
    EXPECT_EQ (back.language, 2);
    EXPECT_FALSE (back.autoLocation);
    EXPECT_EQ (back.loc.name, s.loc.name);
    EXPECT_EQ (back.loc.detailOsm, "R1758858");
    EXPECT_TRUE (back.loc.nameOk);
    EXPECT_EQ (back.loc.time, s.loc.time);
    EXPECT_FLOAT_EQ (back.lastWeather.weather.temperature, 3.25f);
    EXPECT_EQ (back.lastWeather.weather.kind, 1);
    EXPECT_FALSE (back.lastWeather.weather.isDay);
    EXPECT_EQ (back.lastWeather.time, 1700000000123);

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("{\r\n"));
    // Once every CR LF pair is removed, a line feed that remains must have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    const char* order[] { "\"autoLocation\"", "\"language\"", "\"loc\"", "\"lat\"", "\"lon\"", "\"name\"", "\"source\"",
                          "\"country\"", "\"geoId\"", "\"detail\"", "\"detailOsm\"", "\"nameOk\"", "\"time\"",
                          "\"coordDigits\"", "\"nameRule\"", "\"lastWeather\"", "\"t\"", "\"r\"", "\"k\"" };
    // Each search starts just after the previous key, so a key in the wrong place fails. "lat" and
    // "lon" occur in both objects; going in order matches those of "loc". The quotes keep "t" from
    // matching inside "lat".
    int position = -1;
    for (auto* key : order)
    {
        const int found = text.indexOf (position + 1, key);
        EXPECT_GT (found, position) << key;
        position = found;
    }

    // Only the file itself is left in the folder: no temporary sibling.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST (SettingsFile, AFailedSaveKeepsTheOldFile)
{
    TempFolder folder;
    // The settings "folder" is a file: nothing can be written under it.
    const auto blocker = folder.get().getChildFile ("blocked");
    blocker.replaceWithText ("x");
    // Problem and path are what count here, so default settings are enough to save.
    const auto underAFile = SettingsFile::save (SettingsFile::fileIn (blocker), Settings {});
    EXPECT_EQ (underAFile.problem, SaveProblem::folderNotCreatable);
    EXPECT_TRUE (underAFile.detail.contains (blocker.getFullPathName())) << underAFile.detail;

    // settings.json is a folder: the replacement is refused and the folder
    // with its content stays.
    const auto file = folder.settingsFile();
    ASSERT_TRUE (file.createDirectory().wasOk());
    // A file inside the folder shows whether a refused save removed or replaced anything.
    ASSERT_TRUE (file.getChildFile ("keep").replaceWithText ("kept"));
    const auto overAFolder = SettingsFile::save (file, Settings {});
    EXPECT_EQ (overAFolder.problem, SaveProblem::isFolder);
    EXPECT_TRUE (overAFolder.detail.contains ("is a folder")) << overAFolder.detail;
    EXPECT_EQ (file.getChildFile ("keep").loadFileAsString(), "kept");
}

TEST (SettingsFile, MalformedBytesInTheFileAreReadAsReplacementCharacters)
{
    TempFolder folder;
    // E6 9D are the first two bytes of a three-byte UTF-8 character, cut off by the closing quote.
    const std::string bytes = "{\"language\": \"ja\", \"loc\": {\"lat\": 35.7, \"lon\": 139.5, \"name\": \"T\xE6\x9D\"}}";
    // Written as raw bytes, since going through a juce::String could change the malformed sequence
    // before the reader sees it.
    folder.settingsFile().replaceWithData (bytes.data(), bytes.size());

    Settings s;
    ASSERT_TRUE (SettingsFile::tryLoad (folder.settingsFile(), s));
    EXPECT_EQ (s.language, 2);
    EXPECT_TRUE (s.loc.name.startsWith ("T"));
    // U+FFFD stands in for the broken bytes. How many appear is left open; what matters is that
    // the file still loads and the text before them survives.
    EXPECT_TRUE (s.loc.name.containsChar ((juce::juce_wchar) 0xFFFD));
}
