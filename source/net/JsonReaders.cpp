/*
 * Turns JSON text into juce::var values and pulls typed fields out of them without throwing on bad
 * input. Both parsing paths measure bracket nesting with nestingDepth before handing the text to
 * juce::JSON::parse, which recurses. parseJson reports a refusal only as a void value, while
 * parseDocument also scans the raw bytes for bad numbers and trailing text, so that it can name
 * the place and the reason. The field readers then work on the parsed value and take their keys in
 * order of preference. No state is kept between calls.
 */
#include "net/JsonReaders.h"

#include "net/Utf8Text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace
{
    bool isDigit (char c) { return c >= '0' && c <= '9'; }

    // "line 2, column 7" of a byte offset, counting characters, not bytes.
    juce::String placeOf (const std::string& s, size_t offset)
    {
        int line = 1, column = 1;
        for (size_t i = 0; i < offset && i < s.size(); ++i)
        {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and add no column, so a
            // two-byte letter moves the column by one.
            const auto c = (unsigned char) s[i];
            if (c == '\n')
            {
                ++line;
                column = 1;
            }
            else if ((c & 0xc0) != 0x80)
            {
                ++column;
            }
        }
        return "line " + juce::String (line) + ", column " + juce::String (column);
    }

    // Why the number written in `token` is refused, or nothing when it is a
    // JSON number that juce::JSON reads as written.
    juce::String numberProblem (const std::string& token)
    {
        // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        size_t i = token[0] == '-' ? 1 : 0;
        // The caller starts a token at a minus sign or a digit, so token is never empty and
        // token[0] can be read.
        const size_t intStart = i;
        while (i < token.size() && isDigit (token[i]))
            ++i;
        const size_t intLength = i - intStart;
        // A lone "0" passes, "007" fails on its leading zero, and "-" fails because no digit
        // follows the sign.
        bool fraction = false, exponent = false, wellFormed = intLength > 0 && (intLength == 1 || token[intStart] != '0');
        if (wellFormed && i < token.size() && token[i] == '.')
        {
            const size_t start = ++i;
            while (i < token.size() && isDigit (token[i]))
                ++i;
            fraction = true;
            wellFormed = i > start;
        }
        if (wellFormed && i < token.size() && (token[i] == 'e' || token[i] == 'E'))
        {
            if (++i < token.size() && (token[i] == '+' || token[i] == '-'))
                ++i;
            // Taken after the optional sign, so "1e+" counts no exponent digits and is refused.
            const size_t start = i;
            while (i < token.size() && isDigit (token[i]))
                ++i;
            exponent = true;
            wellFormed = i > start;
        }
        // Characters left over mean the grammar ended early: "1-2" stops at index 1 of 3.
        if (! wellFormed || i != token.size())
            return "is not a JSON number";

        if (! fraction && ! exponent)
        {
            // Read as a 64-bit whole number.
            juce::int64 value = 0;
            const auto [end, error] = std::from_chars (token.data(), token.data() + token.size(), value);
            // 9223372036854775808 sets error, being one past the largest value. The lowest 64-bit
            // value does parse but is refused too.
            if (error != std::errc() || end != token.data() + token.size() || value == std::numeric_limits<juce::int64>::min())
                return "is too large a whole number";
            return {};
        }

        double value = 0.0;
        const auto [end, error] = std::from_chars (token.data(), token.data() + token.size(), value);
        if (error != std::errc() || end != token.data() + token.size() || ! std::isfinite (value))
            return "is out of range (beyond a 64-bit floating-point number)";
        return {};
    }
}

namespace JsonReaders
{
    int nestingDepth (const juce::String& text)
    {
        int depth = 0, deepest = 0;
        bool inString = false, escaped = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            if (inString)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }

            if (c == '"')
                inString = true;
            else if (c == '[' || c == '{')
            {
                // Closing brackets never take depth below 0, so stray ones at the start cannot
                // offset the openings that follow.
                deepest = juce::jmax (deepest, ++depth);
                if (deepest > kMaxNesting)
                    return deepest;
            }
            else if (c == ']' || c == '}')
                depth = juce::jmax (0, depth - 1);
        }
        return deepest;
    }

    bool isObject (const juce::var& value)
    {
        return value.getDynamicObject() != nullptr;
    }

    juce::var parseJson (const juce::String& text)
    {
        if (nestingDepth (text) > kMaxNesting)
            return {};

        juce::var result;
        if (juce::JSON::parse (text, result).failed())
            return {};
        return result;
    }

    // why is written only on refusal; after a success it still holds whatever the caller had in
    // it.
    juce::var parseDocument (const juce::String& text, juce::String& why)
    {
        auto body = text;
        // Removed before the scan, so reported columns count from the first character after the
        // mark.
        if (body.startsWithChar ((juce::juce_wchar) 0xfeff))
            body = body.substring (1);

        if (nestingDepth (body) > kMaxNesting)
        {
            why = "nested deeper than " + juce::String (kMaxNesting) + " levels";
            return {};
        }

        // One pass over the tokens outside strings: the numbers, and where
        // the outermost value ends.
        const auto s = body.toStdString();
        int depth = 0;
        bool opened = false;
        for (size_t i = 0; i < s.size();)
        {
            const char c = s[i];
            if (opened && depth == 0 && ! juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) c))
            {
                why = "more text after the JSON value, at " + placeOf (s, i);
                return {};
            }
            if (c == '"' || c == '\'')
            {
                // Skips to the matching quote so that digits and brackets in strings are not
                // examined. A backslash also skips the byte after it. With no closing quote, i
                // runs past the end, which ends the outer loop and leaves the text to the parser
                // below.
                for (++i; i < s.size() && s[i] != c; ++i)
                    if (s[i] == '\\')
                        ++i;
                ++i;
                continue;
            }
            if (c == '-' || isDigit (c))
            {
                size_t end = i;
                // Gathers every character a number may contain, in whatever order, so "1.2.3" is
                // judged and refused as one token instead of passing as "1.2".
                while (end < s.size() && (isDigit (s[end]) || s[end] == '-' || s[end] == '+' || s[end] == '.' || s[end] == 'e' || s[end] == 'E'))
                    ++end;
                const auto token = s.substr (i, end - i);
                if (const auto problem = numberProblem (token); problem.isNotEmpty())
                {
                    // The token is plain ASCII, so cutting it at 40 characters cannot split one.
                    why = "the number '" + juce::String (token.substr (0, 40)) + "' at " + placeOf (s, i) + " " + problem;
                    return {};
                }
                i = end;
                continue;
            }
            if (c == '[' || c == '{')
            {
                ++depth;
                opened = true;
            }
            else if (c == ']' || c == '}')
            {
                // Only the count matters here; whether the bracket kinds match is left to
                // juce::JSON::parse.
                --depth;
            }
            ++i;
        }

        juce::var result;
        const auto parsed = juce::JSON::parse (body, result);
        // Blank text is refused even if the parser reports no error; why is then just "not JSON",
        // without a detail.
        if (body.trim().isEmpty() || parsed.failed())
        {
            why = "not JSON" + (parsed.failed() ? " (" + parsed.getErrorMessage() + ")" : juce::String());
            return {};
        }
        return result;
    }

    juce::String readFirstString (const juce::var& object, std::initializer_list<const char*> keys)
    {
        if (! JsonReaders::isObject (object))
            return {};

        for (auto* key : keys)
        {
            const auto text = readText (object[juce::Identifier (key)]);
            if (text.isNotEmpty())
                return text;
        }
        return {};
    }

    juce::String readText (const juce::var& value)
    {
        return value.isString() ? Utf8Text::withoutControls (value.toString()) : juce::String();
    }

    bool readNumber (const juce::var& object, std::initializer_list<const char*> keys, double& out)
    {
        if (! JsonReaders::isObject (object))
            return false;

        // A key holding null or unsuitable text does not end the search, and out is written only
        // by the key that succeeds.
        for (auto* key : keys)
            if (readNumberValue (object[juce::Identifier (key)], out))
                return true;
        return false;
    }

    bool readNumberValue (const juce::var& value, double& out)
    {
        // A bool is none of these types, so true is not read as 1.
        if (value.isInt() || value.isInt64() || value.isDouble())
        {
            out = (double) value;
            return true;
        }
        if (value.isString())
        {
            const auto trimmed = value.toString().trim();
            // " 12.5 " passes once trimmed; "12 km" and "nan" are kept out by their letters.
            if (trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789.-+eE"))
            {
                out = trimmed.getDoubleValue();
                return true;
            }
        }
        return false;
    }

    bool readBool (const juce::var& object, const char* key, bool fallback)
    {
        if (! JsonReaders::isObject (object))
            return fallback;
        auto* props = object.getDynamicObject();
        // The fallback covers only a missing property; one that is present but null converts to
        // false, even when fallback is true.
        if (props == nullptr || ! props->hasProperty (key))
            return fallback;
        return (bool) props->getProperty (key);
    }
}
