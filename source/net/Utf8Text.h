#pragma once

#include <juce_core/juce_core.h>

// Text that arrives from outside (a host's state block, a file, a network
// answer) may be any bytes. juce::String trusts its UTF-8: a truncated or
// malformed sequence makes its iterators step over the terminating zero and
// read past the end of the buffer. Everything from outside becomes a String
// through here.
namespace Utf8Text
{
    // The bytes up to the first zero byte (or size), with every malformed
    // sequence replaced by U+FFFD. Valid UTF-8 passes unchanged.
    juce::String fromUntrusted (const void* data, size_t size);

    // Text taken from an answer, made fit for a terminal, a label and the
    // settings file: every control character removed (all of C0, tab and
    // line breaks included, since a place name needs none; DEL; C1, U+0080
    // to U+009F), and whatever is not well-formed UTF-8 (a surrogate from a
    // JSON escape, say) replaced by U+FFFD. Clean text passes unchanged.
    juce::String withoutControls (const juce::String& text);

    // True when the bytes are well-formed UTF-8 (overlong forms, surrogates
    // and code points above U+10FFFF are not).
    bool isWellFormed (const void* data, size_t size);
}
