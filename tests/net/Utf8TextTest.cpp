/*
 * Checks the handling of bytes that may not be valid UTF-8. isWellFormed judges raw bytes,
 * fromUntrusted turns them into a string with U+FFFD in place of what is malformed, and
 * withoutControls takes an existing string and strips its control characters as well. Both repairs
 * must end in text that can be walked or checked again without trouble.
 */
#include "net/Utf8Text.h"

#include <gtest/gtest.h>

TEST (Utf8Text, WellFormedTextPassesUnchanged)
{
    // The last entry is U+FFFD itself, which is valid text and must not be mistaken for damage.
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
    // Each malformed byte gets a replacement of its own, not each sequence: the two bytes of the
    // cut-off E6 9D become two, and the four of F4 90 80 80 become four.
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
        // The row with a zero byte is exempt, because its bytes are plain ASCII and only its
        // length is cut by the conversion.
        EXPECT_FALSE (Utf8Text::isWellFormed (c.in.data(), c.in.size()) && c.in.find ('\0') == std::string::npos);
        const auto s = Utf8Text::fromUntrusted (c.in.data(), c.in.size());
        EXPECT_EQ (s.toStdString(), c.out);
        // Walking the result must stay inside it.
        int characters = 0;
        for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
            ++characters;
        EXPECT_EQ (characters, s.length());
    }
    // A null pointer gives an empty string even when the length claims ten bytes.
    EXPECT_TRUE (Utf8Text::fromUntrusted (nullptr, 10).isEmpty());
}

TEST (Utf8Text, ControlCharactersAreRemovedAndMalformedTextReplaced)
{
    // Goes around fromUntrusted, so that surrogate bytes really reach withoutControls inside a
    // juce::String.
    const auto fromBytes = [] (const std::string& bytes) { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); };
    struct Case
    {
        const char* what;
        juce::String in;
        std::string out;
    };
    const std::string r = "\xEF\xBF\xBD";
    // Only the control characters go, so the visible rest of an escape sequence stays, as in
    // "[31mRed[0m". A high and a low surrogate in that order are joined: D83C and DF27 make
    // U+1F327, while the reverse order gives two replacements. Some literals are split because the
    // "c" of "chu" would otherwise be read as another hex digit of the escape.
    const Case cases[] {
        { "clean text", juce::String::fromUTF8 ("府中市, Zürich"), "府中市, Zürich" },
        { "a terminal title", "Fu\x1B]0;pwned\x07"
                              "chu",
          "Fu]0;pwnedchu" },
        { "colour codes", "\x1B[31mRed\x1B[0m", "[31mRed[0m" },
        { "tab and line breaks", "Fu\tch\r\nu\n", "Fuchu" },
        { "DEL", "Fu\x7F"
                 "chu",
          "Fuchu" },
        { "C1 controls", juce::String::charToString (0x9B) + "2J" + juce::String::charToString (0x85) + "x", "2Jx" },
        { "the edges of C1 stay apart from what follows", juce::String::charToString (0x80) + juce::String::charToString (0xA0) + "x",
          "\xC2\xA0x" },
        { "a lone surrogate from a JSON escape", fromBytes ("a\xED\xA0\x80z"), "a" + r + "z" },
        { "a pair of surrogates from a JSON escape, with a control", fromBytes ("\x01\xED\xA0\xBC\xED\xBC\xA7"), "\xF0\x9F\x8C\xA7" },
        { "a low half before a high one", fromBytes ("\x01\xED\xBC\xA7\xED\xA0\xBC"), r + r },
        { "only controls", "\x01\x02\x1F", "" },
    };
    for (const auto& c : cases)
    {
        const auto cleaned = Utf8Text::withoutControls (c.in);
        EXPECT_EQ (cleaned.toStdString(), c.out) << c.what;
        const auto bytes = cleaned.toStdString();
        EXPECT_TRUE (Utf8Text::isWellFormed (bytes.data(), bytes.size())) << c.what;
        EXPECT_EQ (Utf8Text::withoutControls (cleaned), cleaned) << c.what; // nothing left to remove
    }
}
