/*
 * Checks two ways into JSON and the field readers used after them. parseJson only says whether a
 * text could be read, a void result meaning no, while parseDocument also gives the reason and the
 * place of the fault. readNumber and readFirstString then go through a list of field names until
 * one holds a usable value. Most tests are tables of inputs, run in a loop that prints the input
 * when a check fails.
 */
#include "net/JsonReaders.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Parses with juce::JSON itself, so the field readers are tested apart from the checks that
    // parseJson adds. Despite the name the result may be an array, as in the [1, 2] case.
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
    // A double has 53 bits of precision, so 9007199254740993, which is 2^53 + 1, falls between two
    // doubles and is read as 9007199254740992. Strings count when the whole text is a number,
    // spaces around it allowed: " 12.5 " is read and "12 km" is not.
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
        // The start value of -1 is in no row of the table, so finding it again after a refusal
        // shows that the output was left alone.
        double out = -1.0;
        EXPECT_EQ (JsonReaders::readNumber (object (c.json), { "a" }, out), c.found) << c.json;
        EXPECT_DOUBLE_EQ (out, c.found ? c.value : -1.0) << c.json;
    }
}

TEST (JsonReaders, ReadNumberTriesNamesInOrder)
{
    double out = 0.0;
    // A field that is present but unusable does not end the search: "x" is no number, so the next
    // name supplies 35.5.
    EXPECT_TRUE (JsonReaders::readNumber (object (R"({"lat": "x", "latitude": 35.5})"), { "lat", "latitude" }, out));
    EXPECT_DOUBLE_EQ (out, 35.5);
    // The order of the names passed in decides, not the order in the JSON: "lat" is written first,
    // yet "latitude" is asked first and gives 2.
    EXPECT_TRUE (JsonReaders::readNumber (object (R"({"lat": 1, "latitude": 2})"), { "latitude", "lat" }, out));
    EXPECT_DOUBLE_EQ (out, 2.0);
}

TEST (JsonReaders, ReadFirstStringSkipsEmptyAndNonStrings)
{
    EXPECT_EQ (JsonReaders::readFirstString (object (R"({"name": 42})"), { "name" }), "");
    EXPECT_EQ (JsonReaders::readFirstString (object (R"({"name": ""})"), { "name" }), "");
    // The empty city and the boolean region are both passed over, which leaves the country as the
    // first usable string.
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

    // The limit itself is still allowed: with kMaxNesting at 64, 64 brackets are read and 65 are
    // refused.
    EXPECT_TRUE (JsonReaders::parseJson (nested (JsonReaders::kMaxNesting)).isArray());
    EXPECT_TRUE (JsonReaders::parseJson (nested (JsonReaders::kMaxNesting + 1)).isVoid());

    // About 100 kB of brackets would overflow a thread stack inside the parser.
    EXPECT_TRUE (JsonReaders::parseJson (juce::String::repeatedString ("[", 100000)).isVoid());
    EXPECT_TRUE (JsonReaders::parseJson (juce::String::repeatedString ("{\"a\":", 50000)).isVoid());

    // Brackets inside strings, escaped quotes included, are text.
    const auto inString = "{\"a\": \"" + juce::String::repeatedString ("[{\\\"", 200) + "\"}";
    // The string holds 400 opening brackets, far over the limit if they were counted. Taking an
    // escaped quote for the end of the string would expose the brackets after it to the count.
    EXPECT_TRUE (JsonReaders::parseJson (inString).isObject());
}

// What a user hands over (a timeline file, a --weather word) is read as
// written or refused with where and why; juce::JSON alone would take some of
// these for other numbers or stop reading early.
TEST (JsonReaders, ParseDocumentReadsStrictJsonAndSaysWhyNot)
{
    struct Case
    {
        juce::String text;
        const char* mentions; // nullptr: read
    };
    // The byte order mark is accepted in front of the document only; the table also puts it after
    // "[1]", where it counts as extra text.
    const juce::String bom = juce::String::charToString ((juce::juce_wchar) 0xfeff);
    // Lines and columns count from 1 and point at the first character of the offending text. In
    // {"a": 1e999} the number starts at column 7, after the brace, the quoted name, the colon and
    // a space. Whole numbers are read up to 9223372036854775807 and refused one above it, while
    // 1e-400 is refused because a double would turn it into 0. The nesting messages spell out 64,
    // so they have to change together with kMaxNesting.
    const Case cases[] {
        { R"({"a": [1, -2.5, 3e2, 0, -0, 1E-3, 1e-300]})", nullptr },
        { bom + R"([{"at": 0}])", nullptr },
        { " \n[1]\n\t ", nullptr },
        { R"({"a": "1e999 -x [ not a number"})", nullptr },
        { R"({"a": 9223372036854775807})", nullptr },
        { R"({"a": 1e999})", "'1e999' at line 1, column 7 is out of range" },
        { R"({"a": -1e999})", "'-1e999' at line 1, column 7 is out of range" },
        { R"({"a": 1e-400})", "out of range" },
        { R"({"a": 9223372036854775808})", "too large a whole number" },
        { R"({"a": 100000000000000000000})", "too large a whole number" },
        { R"({"a": -9223372036854775808})", "too large a whole number" },
        { R"({"a": -x})", "'-' at line 1, column 7 is not a JSON number" },
        { R"({"a": - 5})", "is not a JSON number" },
        { R"({"a": 1.})", "'1.' at line 1, column 7 is not a JSON number" },
        { R"({"a": 05})", "not a JSON number" },
        { R"({"a": 1.2.3})", "'1.2.3'" },
        { R"({"a": 1e})", "not a JSON number" },
        { "{\n  \"a\": 1,\n  \"b\": 2-3\n}", "at line 3, column 8" },
        { R"({"a": 1} trailing)", "more text after the JSON value, at line 1, column 10" },
        { R"([1] [2])", "more text after" },
        { R"({"a": 1}})", "more text after" },
        { "[1]" + bom, "more text after" },
        { "", "not JSON" },
        { "rain at noon", "not JSON" },
        { R"({"a": )", "not JSON" },
        { juce::String::repeatedString ("[", JsonReaders::kMaxNesting + 1), "nested deeper than 64" },
        { juce::String::repeatedString ("{\"a\":", 100000), "nested deeper than 64" },
    };
    for (const auto& c : cases)
    {
        juce::String why;
        const auto json = JsonReaders::parseDocument (c.text, why);
        if (c.mentions == nullptr)
        {
            EXPECT_FALSE (json.isVoid()) << c.text << "\n"
                                         << why;
        }
        else
        {
            EXPECT_TRUE (json.isVoid()) << c.text;
            EXPECT_TRUE (why.contains (c.mentions)) << c.text << "\n"
                                                    << why;
        }
    }

    // Read as written.
    juce::String why;
    const auto json = JsonReaders::parseDocument (bom + R"({"big": 9223372036854775807, "small": 1e-300, "a": [1]})", why);
    // Compared as an integer on purpose: as a double this value would round to 2^63, and a loss of
    // the last digits would go unseen.
    EXPECT_EQ ((juce::int64) json["big"], std::numeric_limits<juce::int64>::max());
    EXPECT_DOUBLE_EQ ((double) json["small"], 1e-300);
    EXPECT_EQ (json["a"].size(), 1);
}
