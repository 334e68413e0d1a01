#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading the framework's binary XML container that hosts store our state in
// ("VC2!", a little-endian length, the UTF-8 text, a zero byte). The same
// rules as juce::AudioProcessor::getXmlFromBinary, made safe for any bytes:
// malformed UTF-8 is replaced before parsing, and text nested deeper than a
// state ever is, which would exhaust the stack of the recursive parser, is
// refused.
namespace StateBlock
{
    constexpr juce::uint32 kMagic = 0x21324356;
    constexpr int kMaxNesting = 32;

    // Nothing when the block is shorter than 9 bytes, has another magic
    // number, a length of 0 or less, or text that is not XML.
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    // Deepest element nesting of an XML text, counted without parsing it.
    int elementDepth (const juce::String& text);
}
