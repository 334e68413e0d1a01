/*
 * Checks and repairs UTF-8 by walking the bytes one sequence at a time, with a single step that
 * returns a sequence's length or 0 when it is malformed. The two converters first test the whole
 * text and, if nothing has to change, convert or return it directly. Otherwise a second pass
 * builds a new byte string and only then makes a juce::String of it. After a 0 the walk must still
 * move on by at least one byte, or it would never end.
 */
#include "net/Utf8Text.h"

#include <string>

namespace
{
    // Length of the well-formed sequence starting at p, or 0 when malformed.
    size_t sequenceLength (const unsigned char* p, size_t available)
    {
        // Read before available is looked at, so callers must have at least one byte left; the
        // loops here ensure it with i < size.
        const unsigned char b0 = p[0];
        if (b0 < 0x80)
            return 1;

        size_t length = 0;
        // Four lead bytes narrow this range: E0 and F0 raise the lower end to shut out overlong
        // forms, ED lowers the upper end to shut out surrogates, and F4 lowers it to stop at
        // U+10FFFF.
        unsigned char low = 0x80, high = 0xBF; // range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF)
            length = 2;
        else if (b0 == 0xE0)
        {
            length = 3;
            low = 0xA0;
        }
        else if (b0 >= 0xE1 && b0 <= 0xEC)
            length = 3;
        else if (b0 == 0xED)
        {
            length = 3;
            high = 0x9F;
        }
        else if (b0 >= 0xEE && b0 <= 0xEF)
            length = 3;
        else if (b0 == 0xF0)
        {
            length = 4;
            low = 0x90;
        }
        else if (b0 >= 0xF1 && b0 <= 0xF3)
            length = 4;
        else if (b0 == 0xF4)
        {
            length = 4;
            high = 0x8F;
        }
        else
            return 0;

        // The length test stands first, so a sequence cut off by the end of the buffer is refused
        // before its missing bytes are read.
        if (available < length || p[1] < low || p[1] > high)
            return 0;
        for (size_t i = 2; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return 0;
        return length;
    }

    size_t lengthBeforeZero (const unsigned char* bytes, size_t size)
    {
        size_t n = 0;
        while (n < size && bytes[n] != 0)
            ++n;
        return n;
    }
}

bool Utf8Text::isWellFormed (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size;)
    {
        const size_t n = sequenceLength (bytes + i, size - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

juce::String Utf8Text::fromUntrusted (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    size = lengthBeforeZero (bytes, size);

    if (isWellFormed (bytes, size))
        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);

    std::string clean;
    clean.reserve (size + 16);
    for (size_t i = 0; i < size;)
    {
        const size_t n = sequenceLength (bytes + i, size - i);
        if (n == 0)
        {
            clean += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good character after a broken lead byte survives: E3
            // 41 becomes U+FFFD and "A", while E3 81 at the very end becomes two U+FFFD.
            ++i;
        }
        else
        {
            clean.append (reinterpret_cast<const char*> (bytes + i), n);
            i += n;
        }
    }
    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}

namespace
{
    // A UTF-16 surrogate written as three UTF-8 bytes, as juce's JSON reader
    // writes each half of an escaped pair (backslash, u, four hex digits):
    // its code, or 0.
    juce::juce_wchar surrogateAt (const unsigned char* p, size_t available)
    {
        if (available < 3 || p[0] != 0xED || p[1] < 0xA0 || p[1] > 0xBF || p[2] < 0x80 || p[2] > 0xBF)
            return 0;
        // ED A0 BD gives 0xD000 | 0x800 | 0x3D = 0xD83D.
        return (juce::juce_wchar) (0xD000 | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
    }

    bool isControl (const unsigned char* p, size_t length)
    {
        if (length == 1)
            return p[0] < 0x20 || p[0] == 0x7F;
        return length == 2 && p[0] == 0xC2 && p[1] <= 0x9F; // U+0080 to U+009F
    }
}

juce::String Utf8Text::withoutControls (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const size_t size = text.getNumBytesAsUTF8();

    bool clean = true;
    for (size_t i = 0; i < size && clean;)
    {
        const size_t n = sequenceLength (bytes + i, size - i);
        clean = n != 0 && ! isControl (bytes + i, n);
        i += juce::jmax<size_t> (n, 1);
    }
    if (clean)
        return text;

    std::string result;
    result.reserve (size);
    for (size_t i = 0; i < size;)
    {
        // A pair of halves is the one character it encodes; a half alone
        // is one replacement character.
        if (const auto high = surrogateAt (bytes + i, size - i))
        {
            // A high half was found, so at least three bytes remain and size - i - 3 cannot wrap
            // below zero.
            const auto low = surrogateAt (bytes + i + 3, size - i - 3);
            if (high <= 0xDBFF && low >= 0xDC00)
            {
                // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600, written below as F0 9F 98
                // 80.
                const auto c = (juce::juce_wchar) (0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
                result += (char) (0xF0 | (c >> 18));
                result += (char) (0x80 | ((c >> 12) & 0x3F));
                result += (char) (0x80 | ((c >> 6) & 0x3F));
                result += (char) (0x80 | (c & 0x3F));
                i += 6;
            }
            else
            {
                result += "\xEF\xBF\xBD";
                // Only this half is passed over; what follows is examined afresh and may itself
                // start a pair.
                i += 3;
            }
            continue;
        }

        const size_t n = sequenceLength (bytes + i, size - i);
        if (n == 0)
        {
            result += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (! isControl (bytes + i, n))
            result.append (reinterpret_cast<const char*> (bytes + i), n);
        i += n;
    }
    return juce::String::fromUTF8 (result.data(), (int) result.size());
}
