/*
 * Serialises a value with juce's writer, then passes the text through a second scan that replaces
 * one escape; text without it is returned as it is.
 */
#include "JsonOutput.h"

namespace JsonOutput
{
    juce::String toText (const juce::var& value, bool allOnOneLine, int maximumDecimalPlaces)
    {
        return strictEscapes (juce::JSON::toString (value, allOnOneLine, maximumDecimalPlaces));
    }

    juce::String strictEscapes (const juce::String& written)
    {
        if (! written.contains ("\\a"))
            return written;

        juce::String result;
        result.preallocateBytes (written.getNumBytesAsUTF8() + 16);
        for (auto p = written.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (c != '\\' || p.isEmpty())
            {
                result << juce::String::charToString (c);
                continue;
            }
            // Taking both characters at once keeps an escaped backslash before a plain letter
            // (\\a) whole: the pair is copied, and the a then passes as ordinary text.
            const auto escaped = p.getAndAdvance();
            if (escaped == 'a')
                result << "\\u0007";
            else
                result << "\\" << juce::String::charToString (escaped);
        }
        return result;
    }
}
