// A settings file that cannot be read as settings is set aside whole before
// anything is written over it, and said once; a write that fails is said,
// never taken for a save.
#include "support/Fixtures.h"
#include "support/LoopbackServer.h"
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

using namespace ServiceTestKit;

namespace
{
    // Reads the file as raw bytes with an explicit length, so zero bytes and malformed UTF-8
    // compare exactly. An empty file and one that cannot be read both come back as an empty
    // string.
    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        // An empty MemoryBlock may hold a null pointer, so no string is built from it.
        return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // Leaves exactly the given bytes in the file. With no bytes a file of length zero remains,
    // which keeps the "empty" case apart from a missing file. The stream flushes when it goes out
    // of scope, so the content is on disk once this returns.
    void writeBytes (const juce::File& file, const std::string& bytes)
    {
        // replaceWithData deletes the file for no bytes.
        juce::FileOutputStream stream (file);
        // A FileOutputStream on an existing file starts at its end, and truncate() cuts at the
        // current position. Without going back to 0 first, the new bytes would be appended to the
        // old ones.
        stream.setPosition (0);
        stream.truncate();
        stream.write (bytes.data(), bytes.size());
    }

    // A manual place, as a user would have saved it, for the forms below.
    const std::string kSaved = R"({"autoLocation": false, "language": "ja", "loc": {"lat": 35.01, "lon": 135.77, "name": "Kyoto", "source": "city"}})";

    // Gives little-endian UTF-16 with its byte-order mark: 'K' becomes 4B 00, and n characters
    // become 2 + 2n bytes. Padding each byte with a zero is right for ASCII input only.
    std::string utf16 (const std::string& ascii)
    {
        std::string out = "\xFF\xFE";
        for (char c : ascii)
        {
            out += c;
            out += '\0';
        }
        return out;
    }
}

TEST (SettingsDamage, ADamagedFileIsSetAsideWholeBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* what;
        // A std::string rather than a C string, because some cases hold zero bytes that would end
        // a C string early.
        std::string bytes;
        // A piece of the expected reason, looked for anywhere in the reported text, so the full
        // wording may change around it.
        const char* why;
    };
    // The cases go from bytes that are no JSON at all to well-formed JSON whose values have the
    // wrong type or range. Several are built from kSaved so that one thing alone is wrong: the
    // oversized case is good settings followed by kMaxFileBytes spaces, which JSON allows after
    // the object, so just its length can be the reason.
    const Case cases[] {
        { "junk", "garbage \x01\x02 here", "not JSON" },
        { "truncated", kSaved.substr (0, kSaved.size() / 2), "not JSON" },
        { "empty", "", "not" },
        { "wrong type: a list", "[" + kSaved + "]", "not a JSON object" },
        { "wrong type: a string", "\"Kyoto\"", "not" },
        { "UTF-16", utf16 (kSaved), "zero bytes" },
        { "NUL bytes after the object", kSaved + std::string (16, '\0'), "zero bytes" },
        { "100,000 levels deep", std::string (100000, '['), "nested too deeply" },
        { "over 1 MiB", kSaved + std::string ((size_t) SettingsFile::kMaxFileBytes, ' '), "larger than 1 MiB" },
        { "text after the object", kSaved + " and more", "more text after" },
        { "a latitude no double holds", R"({"autoLocation": false, "loc": {"lat": 1e999, "lon": 135.77, "name": "Kyoto"}})", "1e999" },
        { "wrong type: the latitude as a word", R"({"autoLocation": false, "loc": {"lat": "north", "lon": 135.77, "name": "Kyoto"}})",
          "\"loc.lat\" is not a number" },
        { "wrong type: the place as a number", R"({"autoLocation": false, "loc": 7})", "\"loc\" is not an object" },
        { "wrong type: the name as a number", R"({"autoLocation": false, "loc": {"lat": 35.01, "lon": 135.77, "name": 7}})",
          "\"loc.name\" is not text" },
        { "wrong type: the mode as text", R"({"autoLocation": "no", "loc": {"lat": 35.01, "lon": 135.77, "name": "Kyoto"}})",
          "\"autoLocation\" is not true or false" },
        { "a place without its longitude", R"({"autoLocation": false, "loc": {"lat": 35.01, "name": "Kyoto"}})", "\"loc.lon\" is missing" },
        { "a place off the globe", R"({"autoLocation": false, "loc": {"lat": 350.1, "lon": 135.77, "name": "Kyoto"}})", "no usable coordinates" },
        { "wrong type: the last weather's temperature", R"({"lastWeather": {"lat": 35.01, "lon": 135.77, "t": [], "time": 5}})",
          "\"lastWeather.t\" is not a number" },
    };

    LoopbackServer server;
    server.serveFixtures();
    for (const auto& c : cases)
    {
        TempFolder folder;
        const auto file = folder.settingsFile();
        const auto copy = SettingsFile::damagedCopyOf (file);
        // Occupies the copy's name beforehand, so the checks below also show that an earlier copy
        // does not block the new one.
        writeBytes (copy, "an older damaged file");
        writeBytes (file, c.bytes);

        // The damaged file must be in place before the service starts, since the start is what has
        // to find it.
        WeatherService service (configFor (server.getPort(), folder.get()));
        service.ensureStarted();

        // Set aside at once, whole, replacing the older copy.
        const auto damage = service.getInfo().settingsDamage;
        EXPECT_TRUE (damage.found) << c.what;
        EXPECT_TRUE (damage.why.contains (c.why)) << c.what << ": " << damage.why;
        // The path comes from the same damagedCopyOf() that the test used above, so the reported
        // place and the real one are compared.
        EXPECT_EQ (damage.keptAs, copy.getFullPathName()) << c.what;
        EXPECT_TRUE (bytesOf (copy) == c.bytes) << c.what;

        // The defaults as before; the pass's writes go to a fresh file and
        // leave the copy alone.
        EXPECT_TRUE (service.getSettings().autoLocation) << c.what;
        // Runs one pass against the fixture server; its save is what creates settings.json again.
        service.cycle();
        EXPECT_TRUE (file.existsAsFile()) << c.what;
        EXPECT_TRUE (service.getInfo().lastSave.ok()) << c.what;
        // Compared a second time because the save just made must neither set the fresh file aside
        // over the copy nor write into it.
        EXPECT_TRUE (bytesOf (copy) == c.bytes) << c.what;
        // Counts the files whose names begin with settings.json, so a further copy or a leftover
        // under such a name would raise the number above 2.
        EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles, "settings.json*"), 2) << c.what;
    }
}

TEST (SettingsDamage, WhatIsNotDamageIsLeftAlone)
{
    struct Case
    {
        const char* what;
        // Receives the path of settings.json and puts there whatever the case needs, which may be
        // nothing.
        std::function<void (const juce::File&)> make;
    };
    const Case cases[] {
        { "no file", [] (const juce::File&) {} },
        { "a folder named settings.json", [] (const juce::File& f) { f.createDirectory(); } },
        { "a good file", [] (const juce::File& f) { writeBytes (f, kSaved); } },
        { "a good file with a stray malformed byte", [] (const juce::File& f) {
             writeBytes (f, R"({"autoLocation": false, "loc": {"lat": 35.01, "lon": 135.77, "name": "Ky\xE9to", "source": "city"}})");
         } },
        { "a good file as this program writes it", [] (const juce::File& f) {
             // Feeds the writer's own output to the damage check: a key that toText() writes in a
             // form the check refuses would make the program set aside its own file.
             Settings saved;
             saved.autoLocation = false;
             saved.loc = city ("Kyoto", 35.01, 135.77);
             saved.lastWeather.valid = true;
             saved.lastWeather.lat = 35.01;
             saved.lastWeather.lon = 135.77;
             // A last weather with time 0 is not valid when read back, so the smallest time above
             // it is used.
             saved.lastWeather.time = 1;
             writeBytes (f, SettingsFile::toText (saved).toStdString());
         } },
        { "a good file with numbers as numeric text and a trailing line break", [] (const juce::File& f) { writeBytes (f, R"({"autoLocation": 0, "loc": {"lat": "35.01", "lon": 135.77, "nameOk": true}})"
                                                                                                                          "\r\n"); } },
    };
    for (const auto& c : cases)
    {
        TempFolder folder;
        c.make (folder.settingsFile());
        // No pass is run here, so the test sets up no server and the port is a mere filler.
        WeatherService service (configFor (1, folder.get()));
        service.ensureStarted();
        EXPECT_FALSE (service.getInfo().settingsDamage.found) << c.what;
        // exists() is true for folders as well as files, so a settings.json folder moved to the
        // copy's name would also be noticed.
        EXPECT_FALSE (SettingsFile::damagedCopyOf (folder.settingsFile()).exists()) << c.what;
    }
}

TEST (SettingsDamage, AFileDamagedByAnotherProcessIsSetAsideAndTheSavedPlaceWrittenBack)
{
    LoopbackServer server;
    server.serveFixtures();
    TempFolder folder;
    Settings saved;
    saved.autoLocation = false;
    saved.loc = city ("Kyoto", 35.01, 135.77);
    writeSettings (folder.get(), saved);

    WeatherService service (configFor (server.getPort(), folder.get()));
    service.ensureStarted();
    // The baseline: damage reported further down can then come only from the junk written after
    // the start.
    EXPECT_FALSE (service.getInfo().settingsDamage.found);

    // Someone else leaves junk; the next write of this process finds it.
    juce::Thread::sleep (20);
    writeBytes (folder.settingsFile(), "{\"autoLocation\": tru");
    // Changing the language saves without a call to cycle(), and that save has to look at the file
    // on disk before replacing it.
    service.setLanguage (1);

    const auto info = service.getInfo();
    EXPECT_TRUE (info.settingsDamage.found);
    EXPECT_EQ (bytesOf (SettingsFile::damagedCopyOf (folder.settingsFile())), "{\"autoLocation\": tru");
    EXPECT_TRUE (info.lastSave.ok());
    // The junk holds no place, so Kyoto can come only from the settings the service kept in
    // memory. The new language is written along with it.
    const auto back = readSettings (folder.get());
    EXPECT_EQ (back.loc.name, "Kyoto");
    EXPECT_FALSE (back.autoLocation);
    EXPECT_EQ (back.language, 1);
}

TEST (SettingsDamage, AFailedSaveIsPublishedWithWhatFailed)
{
    LoopbackServer server;
    server.serveFixtures();
    // One matching city, so the search itself succeeds and the save is the step left to fail.
    server.on ("search", LoopbackServer::Body (
                             R"([{"name":"Sapporo","lat":"43.06","lon":"141.35","addresstype":"city","place_rank":16,"importance":0.8,)"
                             R"("address":{"city":"Sapporo","state":"Hokkaido","country_code":"jp"}}])"));
    struct Case
    {
        const char* what;
        // Sets up the obstacle inside the temporary folder and returns the folder that the service
        // is to use, which need not be the same one.
        std::function<juce::File (const juce::File&)> folderIn;
        SaveProblem problem;
        const char* detail;
    };
    const Case cases[] {
        { "settings.json is a folder",
          [] (const juce::File& f) {
              SettingsFile::fileIn (f).createDirectory();
              return f;
          },
          SaveProblem::isFolder, "is a folder" },
        { "the settings folder is a file",
          [] (const juce::File& f) {
              // A plain file stands where the settings folder should be, so no folder can be
              // created at that path.
              f.getChildFile ("plain").replaceWithText ("x");
              return f.getChildFile ("plain");
          },
          SaveProblem::folderNotCreatable, "cannot create the folder" },
    };
    for (const auto& c : cases)
    {
        TempFolder folder;
        // folderIn runs while the configuration is being built, so the obstacle is there before
        // the service first looks.
        WeatherService service (configFor (server.getPort(), c.folderIn (folder.get())));
        service.ensureStarted();
        // The request is carried out by the following cycle(), which does the search and then
        // tries to save.
        service.requestCity ("Sapporo");
        service.cycle();

        const auto info = service.getInfo();
        EXPECT_EQ (info.searchState, WeatherService::searchIdle) << c.what; // accepted, in memory
        // Shows that lastSave describes a real attempt and not its initial value.
        EXPECT_GT (info.savesTried, 0) << c.what;
        EXPECT_EQ (info.lastSave.problem, c.problem) << c.what;
        EXPECT_TRUE (info.lastSave.detail.contains (c.detail)) << c.what << ": " << info.lastSave.detail;
    }
}

TEST (SettingsDamage, ADamagedFileThatCannotBeSetAsideIsNeverWrittenOver)
{
    LoopbackServer server;
    server.serveFixtures();
    TempFolder folder;
    const auto file = folder.settingsFile();
    // Cut off in the middle of the longitude, so the text does not parse.
    writeBytes (file, "{\"loc\": {\"lat\": 35.01, \"lon\": 135.7");
    // A folder where the copy would go: the move is refused.
    ASSERT_TRUE (SettingsFile::damagedCopyOf (file).createDirectory().wasOk());

    WeatherService service (configFor (server.getPort(), folder.get()));
    service.ensureStarted();
    auto info = service.getInfo();
    EXPECT_TRUE (info.settingsDamage.found);
    // found with an empty keptAs means that the damage was seen but no copy exists; keepProblem
    // then carries the reason.
    EXPECT_TRUE (info.settingsDamage.keptAs.isEmpty());
    EXPECT_TRUE (info.settingsDamage.keepProblem.contains ("is a folder")) << info.settingsDamage.keepProblem;

    // The pass fetches and would save its weather: refused, and said.
    service.cycle();
    // The info is a snapshot, so it has to be fetched again to see what the pass did.
    info = service.getInfo();
    // The refused save does not hold back the fetched weather: the status is live all the same.
    EXPECT_EQ (info.status, WeatherService::live);
    EXPECT_EQ (info.lastSave.problem, SaveProblem::damagedNotKept);
    // The damaged bytes are still the sole copy, so they must stay exactly as they were.
    EXPECT_EQ (bytesOf (file), "{\"loc\": {\"lat\": 35.01, \"lon\": 135.7");
}
