#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

// Reading the JSON answers of outside services and the settings file. Every
// reader turns bad input into a void value, an empty string or false.
namespace JsonReaders
{
    // juce::JSON::parse recurses once per bracket, so a hostile answer of
    // deeply nested brackets would overflow the thread's stack. Real answers
    // and the settings file nest a few levels at most.
    constexpr int kMaxNesting = 64;

    // The deepest bracket nesting of a JSON text, ignoring brackets inside
    // strings; stops counting once it passes kMaxNesting.
    int nestingDepth (const juce::String& text);

    // True for a JSON object only; juce::var counts arrays as objects too.
    bool isObject (const juce::var& value);

    // The parsed value, or a void var when the text is not valid JSON or is
    // nested deeper than kMaxNesting.
    juce::var parseJson (const juce::String& text);

    // A whole JSON text that a user hands over (a file, a command-line word),
    // read more strictly than juce::JSON reads it: a leading UTF-8 byte order
    // mark is skipped; nothing but white space may follow the value; nesting
    // is limited as in parseJson; and every number must be a JSON number
    // that a double holds (juce::JSON would read 1e999 as infinity, wrap
    // whole numbers past 64 bits, and take "-x" or "1." for numbers). A void
    // value, with why, when the text is refused.
    juce::var parseDocument (const juce::String& text, juce::String& why);

    // A string value as text fit to show: without control characters and
    // with malformed UTF-8 replaced (Utf8Text::withoutControls); empty for
    // any value that is not a string. Every text an answer gives is read so.
    juce::String readText (const juce::var& value);

    // The first property among keys that holds a non-empty string (once
    // cleaned, as readText); values of other types are skipped, not converted.
    juce::String readFirstString (const juce::var& object, std::initializer_list<const char*> keys);

    // The first property among keys that holds a number or a numeric string;
    // out is left alone when none does.
    bool readNumber (const juce::var& object, std::initializer_list<const char*> keys, double& out);

    // The same rule for one value (an element of a list, say).
    bool readNumberValue (const juce::var& value, double& out);

    // A property read as a bool the way juce::var converts it, with a default
    // when the property is missing.
    bool readBool (const juce::var& object, const char* key, bool fallback);
}
