#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading the framework's binary XML container that hosts store our state in
// ("VC2!", a little-endian length, the UTF-8 text, a zero byte). The same
// rules as juce::AudioProcessor::getXmlFromBinary, made safe for any bytes:
// malformed UTF-8 is replaced before parsing; only text of the plain form a
// state is written in reaches the framework's parser (which can loop forever
// on some malformed text, and whose recursion deep nesting would exhaust);
// and repeated attributes are reduced to the first.
namespace StateBlock
{
    constexpr juce::uint32 kMagic = 0x21324356;
    constexpr int kMaxNesting = 32;

    // Nothing when the block is shorter than 9 bytes, has another magic
    // number, a length of 0 or less, or text that is not XML.
    std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    // A repeated attribute would become two properties of one name in a
    // ValueTree, where readers see the first and the writer the last; only
    // the first of each is kept, as the XML reader itself would answer.
    void keepFirstOfEachAttribute (juce::XmlElement& element);

    // True for the plain form a state is written in: an optional declaration
    // and elements with quoted attributes, nested at most kMaxNesting deep,
    // with only white space and comments between them.
    bool isPlainXml (const juce::String& text);
}
