/*
 * Checks how the text of a numeric option becomes a value, and what is said when it is refused.
 * Four specs cover the variants: a whole count, a range that leaves out its lower end, a signed
 * range and a percentage. One table feeds words to read and expects a number or nothing; the other
 * feeds refused words to complaint and looks for the wording.
 */
#include "tools/stratolume/NumberOption.h"

#include <gtest/gtest.h>

namespace
{
    // The first flag asks for a whole number and the second leaves out the minimum itself: --block
    // takes 1 but not 512.0, while --seconds takes 1.5 but not 0. With neither flag, as for --lat,
    // fractions and both ends are accepted.
    constexpr NumberOption::Spec kBlock { "--block", 1.0, 65536.0, "samples", true };
    constexpr NumberOption::Spec kSeconds { "--seconds", 0.0, 600.0, "seconds", false, true };
    constexpr NumberOption::Spec kLatitude { "--lat", -90.0, 90.0, "degrees" };
    constexpr NumberOption::Spec kMix = NumberOption::percent ("--mix");
}

// The whole word is the number, whole where a count is meant, in range.
TEST (NumberOption, ReadsTheWholeWordAsANumberInRange)
{
    struct Case
    {
        const char* word;
        const NumberOption::Spec& spec;
        std::optional<double> value;
    };
    // An empty value means the word must be refused. 4294967297 is 2^32 + 1, which would pass as 1
    // if it were cut to 32 bits before the range check.
    const Case cases[] {
        { "512", kBlock, 512.0 },
        { "1", kBlock, 1.0 },
        { "65536", kBlock, 65536.0 },
        { "+7", kBlock, 7.0 },
        { " 64 ", kBlock, 64.0 },
        { "0", kBlock, std::nullopt },
        { "65537", kBlock, std::nullopt },
        { "4294967808", kBlock, std::nullopt }, // 2^32 + 512: no wrapping to 512
        { "4294967297", kBlock, std::nullopt },
        { "99999999999999999999999", kBlock, std::nullopt },
        { "512.0", kBlock, std::nullopt }, // a count is written whole
        { "5e2", kBlock, std::nullopt },
        { "-5", kBlock, std::nullopt },
        { "0x200", kBlock, std::nullopt },
        { "", kBlock, std::nullopt },
        { "512 samples", kBlock, std::nullopt },

        { "1.5", kSeconds, 1.5 },
        { ".5", kSeconds, 0.5 },
        { "2e1", kSeconds, 20.0 },
        { "600", kSeconds, 600.0 },
        { "0", kSeconds, std::nullopt }, // above 0
        { "600.001", kSeconds, std::nullopt },
        { "5abc", kSeconds, std::nullopt },
        { "1.2.3", kSeconds, std::nullopt },
        { "1.5.5", kSeconds, std::nullopt },
        { "1.", kSeconds, 1.0 },
        { ".", kSeconds, std::nullopt },
        { "1e", kSeconds, std::nullopt },
        { "1e999", kSeconds, std::nullopt },
        { "inf", kSeconds, std::nullopt },
        { "nan", kSeconds, std::nullopt },
        { "1,5", kSeconds, std::nullopt },

        { "-90", kLatitude, -90.0 },
        { "35.6689", kLatitude, 35.6689 },
        { "-0", kLatitude, 0.0 },
        { "-", kLatitude, std::nullopt },
        { "+", kLatitude, std::nullopt },
        { "--5", kLatitude, std::nullopt },
        { "90.5", kLatitude, std::nullopt },
        { "north", kLatitude, std::nullopt },

        { "50", kMix, 50.0 },
        { "50%", kMix, 50.0 },
        { "0", kMix, 0.0 },
        { "100", kMix, 100.0 },
        { "1-2", kMix, std::nullopt },
        { "100.5", kMix, std::nullopt },
        { "50%%", kMix, std::nullopt },
        { "%", kMix, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto value = NumberOption::read (c.word, c.spec);
        EXPECT_EQ (value.has_value(), c.value.has_value()) << c.spec.name << " '" << c.word << "'";
        // A mismatch in presence is already reported above; this guard keeps an empty optional
        // from being dereferenced.
        if (value && c.value)
        {
            EXPECT_EQ (*value, *c.value) << c.spec.name << " '" << c.word << "'";
            if (*value == 0.0)
            {
                // -0.0 compares equal to 0.0, so the equality check above cannot tell them apart;
                // only the sign bit can.
                EXPECT_FALSE (std::signbit (*value)) << c.spec.name << " '" << c.word << "'"; // "-0" is 0
            }
        }
    }
}

TEST (NumberOption, TheComplaintNamesTheOptionItsRangeAndTheWord)
{
    struct Case
    {
        // A reference can also bind to the spec written inline in the last case: brace
        // initialisation of an aggregate extends that temporary's life to that of the array.
        const NumberOption::Spec& spec;
        const char* word;
        // Matched as a part of the complaint, so a case may give only the piece it cares about, as
        // the last one does with its fractional upper limit.
        const char* says;
    };
    const Case cases[] {
        { kBlock, "4294967808", "--block takes a whole number of samples from 1 to 65536, not '4294967808'" },
        { kSeconds, "5abc", "--seconds takes a number of seconds above 0, up to 600, not '5abc'" },
        { kLatitude, "-", "--lat takes a number of degrees from -90 to 90, not '-'" },
        { kMix, "1-2", "--mix takes a percentage from 0 to 100, not '1-2'" },
        { { "--hour-seconds", 0.0, 0.25, "seconds", false, true }, "1", "above 0, up to 0.25" },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (NumberOption::complaint (c.spec, c.word).contains (c.says)) << NumberOption::complaint (c.spec, c.word);
}
