#include "net/JsonReaders.h"

#include <gtest/gtest.h>

namespace
{
    juce::var object (const char* json) { return juce::JSON::parse (json); }
}

TEST (JsonReaders, ReadNumberTakesNumbersAndNumericStringsOnly)
{
    struct Case
    {
        const char* json;
        bool found;
        double value;
    };
    const Case cases[] {
        { R"({"a": 12})", true, 12.0 },
        { R"({"a": 12.5})", true, 12.5 },
        { R"({"a": 9007199254740993})", true, 9007199254740992.0 },
        { R"({"a": " 12.5 "})", true, 12.5 },
        { R"({"a": "-3e2"})", true, -300.0 },
        { R"({"a": true})", false, 0.0 },
        { R"({"a": "12 km"})", false, 0.0 },
        { R"({"a": ""})", false, 0.0 },
        { R"({"a": {"b": 1}})", false, 0.0 },
        { R"({"a": null})", false, 0.0 },
        { R"({"b": 7})", false, 0.0 },
        { R"([1, 2])", false, 0.0 },
    };

    for (const auto& c : cases)
    {
        double out = -1.0;
        EXPECT_EQ (JsonReaders::readNumber (object (c.json), { "a" }, out), c.found) << c.json;
        EXPECT_DOUBLE_EQ (out, c.found ? c.value : -1.0) << c.json;
    }
}

TEST (JsonReaders, ReadNumberTriesNamesInOrder)
{
    double out = 0.0;
    EXPECT_TRUE (JsonReaders::readNumber (object (R"({"lat": "x", "latitude": 35.5})"), { "lat", "latitude" }, out));
    EXPECT_DOUBLE_EQ (out, 35.5);
    EXPECT_TRUE (JsonReaders::readNumber (object (R"({"lat": 1, "latitude": 2})"), { "latitude", "lat" }, out));
    EXPECT_DOUBLE_EQ (out, 2.0);
}

TEST (JsonReaders, ReadFirstStringSkipsEmptyAndNonStrings)
{
    EXPECT_EQ (JsonReaders::readFirstString (object (R"({"name": 42})"), { "name" }), "");
    EXPECT_EQ (JsonReaders::readFirstString (object (R"({"name": ""})"), { "name" }), "");
    EXPECT_EQ (JsonReaders::readFirstString (object (R"({"city": "", "region": true, "country": "Japan"})"),
                                             { "city", "region", "country" }),
               "Japan");
    EXPECT_EQ (JsonReaders::readFirstString (juce::var ("text"), { "name" }), "");
}

TEST (JsonReaders, ParseJsonGivesVoidForAnythingButJson)
{
    EXPECT_TRUE (JsonReaders::parseJson ("").isVoid());
    EXPECT_TRUE (JsonReaders::parseJson ("<html>Bad gateway</html>").isVoid());
    EXPECT_TRUE (JsonReaders::parseJson (R"({"a": )").isVoid());
    EXPECT_TRUE (JsonReaders::parseJson (R"({"a": 1})").isObject());
    EXPECT_TRUE (JsonReaders::parseJson ("[]").isArray());
}

TEST (JsonReaders, DeepNestingIsRefusedBeforeParsing)
{
    const auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };

    EXPECT_TRUE (JsonReaders::parseJson (nested (JsonReaders::kMaxNesting)).isArray());
    EXPECT_TRUE (JsonReaders::parseJson (nested (JsonReaders::kMaxNesting + 1)).isVoid());

    // About 100 kB of brackets would overflow a thread stack inside the parser.
    EXPECT_TRUE (JsonReaders::parseJson (juce::String::repeatedString ("[", 100000)).isVoid());
    EXPECT_TRUE (JsonReaders::parseJson (juce::String::repeatedString ("{\"a\":", 50000)).isVoid());

    // Brackets inside strings, escaped quotes included, are text.
    const auto inString = "{\"a\": \"" + juce::String::repeatedString ("[{\\\"", 200) + "\"}";
    EXPECT_TRUE (JsonReaders::parseJson (inString).isObject());
}
