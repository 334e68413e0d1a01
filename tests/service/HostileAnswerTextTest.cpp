// Text from the location, naming and search services reaches the terminal,
// the editor and the settings file: a hostile answer (the IP location
// service is plain HTTP, so anyone on the path can write one) must never
// bring control characters or malformed UTF-8 with it.
#include "net/Utf8Text.h"
#include "support/LoopbackServer.h"
#include "support/ServiceTestKit.h"

#include <gtest/gtest.h>

using namespace ServiceTestKit;

namespace
{
    // Nothing below U+0020, no DEL, no C1, well-formed.
    bool isClean (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF))
                return false;
        }
        const auto bytes = text.toStdString();
        return Utf8Text::isWellFormed (bytes.data(), bytes.size());
    }

    // The hostile part of a name, as it is written inside a JSON string.
    struct Hostile
    {
        const char* what;
        std::string inJson;
    };

    const Hostile kHostile[] {
        { "a terminal title, raw", "\x1B]0;pwned\x07" },
        { "a terminal title, escaped", "\\u001b]0;pwned\\u0007" },
        { "colour codes", "\\u001b[31m\\u001b[0m" },
        { "C1 CSI, escaped", "\\u009b2J" },
        { "C1 CSI, raw", "\xC2\x9B"
                         "2J" },
        { "tab, line breaks and DEL", "\\t\\r\\n\x7F" },
        { "malformed UTF-8", "\xFF\xE5" },
        { "a lone surrogate", "\\ud800" },
    };

    LoopbackServer::Body json (const std::string& text)
    {
        return LoopbackServer::Body::bytes (text);
    }

    std::string name (const Hostile& h, const char* before, const char* after)
    {
        return std::string (before) + h.inJson + after;
    }
}

TEST (HostileAnswerText, EveryReaderCleansWhatItTakes)
{
    for (const auto& h : kHostile)
    {
        LoopbackServer server;
        server.serveFixtures();
        TempFolder folder;

        struct Reader
        {
            const char* what;
            std::function<void()> serve;
        };
        const auto ipName = name (h, "Fu", "chu");
        const Reader readers[] {
            // The IP location's name, kept when naming fails.
            { "ip location", [&] {
                 server.on ("ip-api", json (R"({"status":"success","countryCode":"JP","city":")" + ipName + R"(","lat":35.67,"lon":139.48})"));
                 server.on ("reverse", LoopbackServer::Reply { 404, "{}" });
             } },
            // The second service (asked over HTTPS, then plain HTTP).
            { "ip location, second service", [&] {
                 server.on ("ip-api", LoopbackServer::Reply { 500, "{}" });
                 server.on ("ipwho", json (R"({"success":true,"city":")" + ipName + R"(","latitude":35.67,"longitude":139.48})"));
                 server.on ("reverse", LoopbackServer::Reply { 404, "{}" });
             } },
            // The naming service's address parts.
            { "place naming", [&] {
                 server.on ("reverse", json (R"({"address":{"city":")" + name (h, "Fu", "chu") + R"(","suburb":")"
                                             + name (h, "Miya", "machi") + R"(","country_code":"jp"}})"));
             } },
        };

        for (const auto& reader : readers)
        {
            reader.serve();
            WeatherService service (configFor (server.getPort(), folder.get()));
            service.ensureStarted();
            service.cycle();

            const auto info = service.getInfo();
            EXPECT_TRUE (isClean (info.placeName)) << h.what << ", " << reader.what << ": " << info.placeName;
            EXPECT_TRUE (info.placeName.startsWith ("Fu") || info.placeName.startsWith ("Miya")) << h.what << ", " << reader.what;
            const auto saved = readSettings (folder.get());
            EXPECT_TRUE (saved.loc.valid) << h.what << ", " << reader.what;
            EXPECT_TRUE (isClean (saved.loc.name) && isClean (saved.loc.country)) << h.what << ", " << reader.what;
            // Its own line breaks apart, the file holds no control character.
            EXPECT_TRUE (isClean (folder.settingsFile().loadFileAsString().removeCharacters ("\r\n"))) << h.what << ", " << reader.what;
            server.serveFixtures();
            folder.settingsFile().deleteFile();
        }

        // City search: the labels of the choices and the place accepted.
        server.on ("search", json ("[" + std::string (R"({"name":")") + name (h, "Fu", "chu") + R"(","lat":"35.67","lon":"139.48",)"
                                   + R"("addresstype":"city","place_rank":16,"importance":0.2,"osm_type":"relation","osm_id":5,)"
                                   + R"("address":{"city":"x","state":")" + name (h, "To", "kyo") + R"(","country_code":"jp"}}])"));
        server.on ("lookup", json (R"([{"name":")" + name (h, "Fu", "chu") + R"("}])"));
        WeatherService service (configFor (server.getPort(), folder.get()));
        service.ensureStarted();
        service.requestCity ("Fuchu");
        service.cycle();
        const auto offered = service.getInfo();
        ASSERT_EQ (offered.searchState, WeatherService::searchChoose) << h.what;
        ASSERT_EQ (offered.choiceLabels.size(), 1u) << h.what;
        EXPECT_TRUE (isClean (offered.choiceLabels[0])) << h.what << ": " << offered.choiceLabels[0];

        service.chooseCandidate (0);
        service.cycle();
        const auto chosen = readSettings (folder.get());
        ASSERT_TRUE (chosen.loc.valid) << h.what;
        EXPECT_TRUE (isClean (chosen.loc.name) && isClean (chosen.loc.detail)) << h.what << ": " << chosen.loc.name;
        EXPECT_TRUE (isClean (service.getInfo().placeName)) << h.what;
    }
}
