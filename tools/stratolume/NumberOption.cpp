/*
 * Checks a command-line word in two stages: a small grammar decides whether it is a number at all,
 * then from_chars converts it and the option's range accepts or refuses the value. The message for
 * a refused word is built from the same Spec, so the range the user is told is the range that was
 * tested.
 */
#include "NumberOption.h"

#include <charconv>
#include <cmath>
#include <string>

namespace
{
    bool isDigit (char c) { return c >= '0' && c <= '9'; }

    // Digits from i on; the index after them.
    size_t skipDigits (const std::string& s, size_t i)
    {
        while (i < s.size() && isDigit (s[i]))
            ++i;
        return i;
    }

    // A decimal number, written whole or with a fraction and an exponent:
    // "12", "-0.5", ".5", "1e3". Nothing else, not even a trailing point
    // followed by more: "1.2.3" and "1-2" are no numbers.
    bool isDecimal (const std::string& s, bool whole)
    {
        size_t i = 0;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        const size_t intStart = i;
        i = skipDigits (s, i);
        bool digits = i > intStart;
        // A whole number ends at its digits: "12" passes, while "12.0" and "1e3" are refused
        // although their values are whole.
        if (whole)
            return digits && i == s.size();

        if (i < s.size() && s[i] == '.')
        {
            const size_t fracStart = ++i;
            i = skipDigits (s, i);
            // Digits on one side of the point are enough: "5." and ".5" pass, "." does not.
            digits = digits || i > fracStart;
        }
        if (! digits)
            return false;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
        {
            ++i;
            if (i < s.size() && (s[i] == '-' || s[i] == '+'))
                ++i;
            const size_t expStart = i;
            i = skipDigits (s, i);
            if (i == expStart)
                return false;
        }
        return i == s.size();
    }

    juce::String numberText (double v)
    {
        // 65536.0 prints as "65536", without a point; the bound keeps the cast inside the range of
        // int64.
        return v == std::floor (v) && std::abs (v) < 1e15 ? juce::String ((juce::int64) v) : juce::String (v);
    }
}

std::optional<double> NumberOption::read (const juce::String& word, const Spec& spec)
{
    auto text = word.trim();
    // One '%' comes off, after the trim: "50%" reads as 50, while "50%%" and "50 %" then fail the
    // grammar.
    if (juce::String (spec.unit) == "%" && text.endsWithChar ('%'))
        text = text.dropLastCharacters (1);

    auto s = text.toStdString();
    // A word that passes holds at least one digit, so s[0] exists below.
    if (! isDecimal (s, spec.whole))
        return std::nullopt;

    // from_chars reads no leading '+' and ignores the locale.
    const size_t start = s[0] == '+' ? 1 : 0;
    double value = 0.0;
    const auto [end, error] = std::from_chars (s.data() + start, s.data() + s.size(), value);
    // A well-formed word can still fail here: "1e999" lies outside the range of a double.
    if (error != std::errc() || end != s.data() + s.size() || ! std::isfinite (value))
        return std::nullopt;

    const bool aboveLow = spec.aboveMin ? value > spec.min : value >= spec.min;
    if (! aboveLow || ! (value <= spec.max))
        return std::nullopt;
    return value == 0.0 ? 0.0 : value; // never -0
}

juce::String NumberOption::rangeText (const Spec& spec)
{
    const juce::String unit (spec.unit);
    juce::String what = unit == "%" ? juce::String ("a percentage")
                                    : juce::String (spec.whole ? "a whole number" : "a number") + (unit.isEmpty() ? "" : " of " + unit);
    if (spec.aboveMin)
        return what + " above " + numberText (spec.min) + ", up to " + numberText (spec.max);
    return what + " from " + numberText (spec.min) + " to " + numberText (spec.max);
}

juce::String NumberOption::complaint (const Spec& spec, const juce::String& word)
{
    return juce::String (spec.name) + " takes " + rangeText (spec) + ", not '" + word + "'";
}
