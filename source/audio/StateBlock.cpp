/*
 * Decodes a stored state block in stages, header, bounded text, nesting count, then parse, and
 * returns null as soon as one fails.
 */
#include "StateBlock.h"

#include "../places/Utf8Text.h"

int StateBlock::elementDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    auto p = text.getCharPointer();
    juce::juce_wchar previous = 0;

    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        // For an element a holding a self-closed b, depth goes 1, 2, 1, 0, so the result is 2.
        if (previous == '<')
        {
            if (c == '/')
                depth = juce::jmax (0, depth - 1);
            else if (c != '?' && c != '!')
                deepest = juce::jmax (deepest, ++depth);
        }
        else if (c == '>' && previous == '/')
        {
            depth = juce::jmax (0, depth - 1);
        }
        previous = c;
    }
    return deepest;
}

std::unique_ptr<juce::XmlElement> StateBlock::read (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    // A stored length above 2^31 - 1 turns negative in the cast and stops here too.
    if (length <= 0)
        return {};

    // A 20-byte block claiming 100 bytes yields 12, so the read stays inside the block.
    const auto text = Utf8Text::fromUntrusted (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
    if (elementDepth (text) > kMaxNesting)
        return {};

    return juce::parseXML (text);
}
