#include "net/Utf8Text.h"

#include <gtest/gtest.h>

TEST (Utf8Text, WellFormedTextPassesUnchanged)
{
    for (const char* text : { "", "plain", "府中市", "Zürich", "\xF0\x9F\x8C\xA7 rain", "\xEF\xBF\xBD" })
    {
        EXPECT_TRUE (Utf8Text::isWellFormed (text, strlen (text))) << text;
        EXPECT_EQ (Utf8Text::fromUntrusted (text, strlen (text)).toStdString(), text);
    }
}

TEST (Utf8Text, MalformedSequencesBecomeReplacementCharacters)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] {
        { "a\xE5\xE5\xE5", "a" + r + r + r },  // lead bytes without continuations
        { "ab\xE6\x9D", "ab" + r + r },        // truncated at the end
        { "\x80x", r + "x" },                  // a lone continuation byte
        { "\xC0\xAF", r + r },                 // overlong form of '/'
        { "\xED\xA0\x80", r + r + r },         // a UTF-16 surrogate
        { "\xF4\x90\x80\x80", r + r + r + r }, // above U+10FFFF
        { "\xFF\xFE", r + r },
        { std::string ("cut\0after", 9), "cut" }, // ends at the first zero byte
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (Utf8Text::isWellFormed (c.in.data(), c.in.size()) && c.in.find ('\0') == std::string::npos);
        const auto s = Utf8Text::fromUntrusted (c.in.data(), c.in.size());
        EXPECT_EQ (s.toStdString(), c.out);
        // Walking the result must stay inside it.
        int characters = 0;
        for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
            ++characters;
        EXPECT_EQ (characters, s.length());
    }
    EXPECT_TRUE (Utf8Text::fromUntrusted (nullptr, 10).isEmpty());
}
