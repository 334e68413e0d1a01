#include "net/Utf8Text.h"

#include <string>

namespace
{
    // Length of the well-formed sequence starting at p, or 0 when malformed.
    size_t sequenceLength (const unsigned char* p, size_t available)
    {
        const unsigned char b0 = p[0];
        if (b0 < 0x80)
            return 1;

        size_t length = 0;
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
