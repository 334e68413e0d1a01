#include "audio/units/Modulators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Recording a run at once (four samples at a time, turned end to end, split
// where the ring wraps) leaves the ring as the sample-by-sample advance and
// write do: every delay reads the same samples, with the repeated slots past
// the end kept up to date. Run lengths cover the four-sample steps and their
// remainders, a run that wraps, one of exactly the ring's length and ones
// longer than the ring. Keeping only the last samples of a run, as an idle
// line does, leaves those the same and moves the ring on just as far.
TEST (DelayRing, RecordingARunMatchesWritingSampleBySample)
{
    constexpr int maximumDelay = 10, channels = 2;
    constexpr int kept = 3;
    DelayRing byRun, bySample, tail;
    byRun.prepare (channels, maximumDelay);
    bySample.prepare (channels, maximumDelay);
    tail.prepare (channels, maximumDelay);
    const int length = maximumDelay + 1;

    float next = 1.0f;
    for (const int run : { 1, 3, 4, 5, 7, 8, 2, 13, length, 4 * length + 3, 6, 9 })
    {
        std::vector<std::vector<float>> input ((size_t) channels, std::vector<float> ((size_t) run));
        for (int i = 0; i < run; ++i)
            for (int ch = 0; ch < channels; ++ch)
                input[(size_t) ch][(size_t) i] = next++;

        const float* pointers[channels] { input[0].data(), input[1].data() };
        byRun.recordLast (pointers, channels, run, run);
        tail.recordLast (pointers, channels, run, kept);
        for (int i = 0; i < run; ++i)
        {
            bySample.advance();
            for (int ch = 0; ch < channels; ++ch)
                bySample.write (ch, input[(size_t) ch][(size_t) i]);
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            for (int delay = 0; delay <= maximumDelay; ++delay)
                for (int neighbour = 0; neighbour < 4; ++neighbour)
                    ASSERT_EQ (byRun.from (ch, delay)[neighbour], bySample.from (ch, delay)[neighbour])
                        << "after a run of " << run << ", channel " << ch << ", delay " << delay << ", neighbour " << neighbour;
            for (int delay = 0; delay < std::min (kept, run); ++delay)
                ASSERT_EQ (tail.from (ch, delay)[0], bySample.from (ch, delay)[0]) << "keeping the last of a run of " << run;
        }
    }
}
