#include "dsp/Modulators.h"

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

// Reading a run with one tap (four reads at a time for linear taps, split
// where the ring wraps) gives what advancing and reading sample by sample
// gives, for runs that start anywhere in the ring and cross its wrap, for
// both kinds of tap.
TEST (DelayRing, ReadingARunMatchesReadingSampleBySample)
{
    constexpr int maximumDelay = 23, channels = 2;
    const int length = maximumDelay + 1;
    DelayRing ring;
    ring.prepare (channels, maximumDelay);

    float next = 1.0f;
    for (int start = 0; start < length; start += 5)
    {
        // New contents, and a new place in the ring to read from.
        for (int i = 0; i < length + start; ++i)
        {
            ring.advance();
            for (int ch = 0; ch < channels; ++ch)
                ring.write (ch, next++ * (ch == 0 ? 1.0f : -0.5f));
        }

        for (const int run : { 1, 3, 4, 5, 8, 13, 17 })
        {
            for (const float delay : { 2.0f, 3.25f, 7.5f, 19.75f, 22.0f })
            {
                const auto linear = LinearTap::forDelay (delay, maximumDelay);
                const auto lagrange = LagrangeTap::forDelay (std::min (delay, maximumDelay - 3.0f), maximumDelay);
                for (int ch = 0; ch < channels; ++ch)
                {
                    std::vector<float> linearRun ((size_t) run), lagrangeRun ((size_t) run);
                    ring.readRun (ch, linear, run, linearRun.data());
                    ring.readRun (ch, lagrange, run, lagrangeRun.data());

                    DelayRing stepped = ring;
                    for (int i = 0; i < run; ++i)
                    {
                        stepped.advance();
                        ASSERT_EQ (linearRun[(size_t) i], linear.read (stepped.from (ch, linear.offset)))
                            << "linear, start " << start << ", run " << run << ", delay " << delay << ", sample " << i;
                        ASSERT_EQ (lagrangeRun[(size_t) i], lagrange.read (stepped.from (ch, lagrange.offset)))
                            << "Lagrange, start " << start << ", run " << run << ", delay " << delay << ", sample " << i;
                    }
                }
            }
        }
    }
}
