// Cost of every effect unit of the chain, alone and together, at 48 kHz
// stereo in 512-sample blocks. Counters: "per_frame" is the time per stereo
// frame (an "n" suffix means nanoseconds); "x_realtime" is how many times
// faster than real time the work runs.

#include "chain/UnitFeed.h"
#include "chain/WeatherChain.h"
#include "dsp/ColdFx.h"
#include "dsp/GustGate.h"
#include "dsp/OttComp.h"
#include "dsp/PitchWobble.h"
#include "dsp/RainEcho.h"
#include "dsp/RoomReverb.h"
#include "dsp/ThunderFx.h"
#include "dsp/ToneEq.h"
#include "processor/PluginProcessor.h"
#include "support/ReferenceUnits.h"
#include "weather/ModEngine.h"
#include "weather/WeatherPresets.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>

namespace
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;
    constexpr int kInputSeconds = 4;

    ModTargets targetsFor (const char* preset)
    {
        return ModEngine::compute (*WeatherPresets::find (preset), 1.0f);
    }

    // Deterministic noise with a slow level swell, so that dynamics
    // processors see loud and quiet passages.
    const juce::AudioBuffer<float>& benchInput()
    {
        static const juce::AudioBuffer<float> input = [] {
            juce::AudioBuffer<float> b (2, (int) kRate * kInputSeconds);
            juce::Random random (99);
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                const float swell = 0.05f + 0.45f * (float) (0.5 + 0.5 * std::sin (i * 2.0 * 3.14159265 / kRate));
                for (int ch = 0; ch < 2; ++ch)
                    b.setSample (ch, i, swell * (2.0f * random.nextFloat() - 1.0f));
            }
            return b;
        }();
        return input;
    }

    void setRateCounters (benchmark::State& state)
    {
        const double frames = (double) state.iterations() * kBlock;
        state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["x_realtime"] = benchmark::Counter (frames / kRate, benchmark::Counter::kIsRate);
    }

    template <typename Unit, typename FeedFn>
    void runUnit (benchmark::State& state, const char* preset, FeedFn feed)
    {
        const juce::ScopedNoDenormals noDenormals;
        const auto targets = targetsFor (preset);
        const auto& input = benchInput();

        Unit unit;
        unit.prepare ({ kRate, (juce::uint32) kBlock, 2 });
        juce::AudioBuffer<float> work (2, kBlock);

        int position = 0;
        auto nextBlock = [&] {
            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, 0, input, ch, position, kBlock);
            position = (position + kBlock) % (input.getNumSamples() - kBlock);
            feed (unit, targets);
            unit.process (work);
        };

        // Let every smoother reach its target first: the steady state is what costs.
        for (int i = 0; i < (int) kRate / kBlock; ++i)
            nextBlock();

        for (auto _ : state)
        {
            nextBlock();
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }
        setRateCounters (state);
    }

    void copyOnly (benchmark::State& state)
    {
        const auto& input = benchInput();
        juce::AudioBuffer<float> work (2, kBlock);
        int position = 0;
        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, 0, input, ch, position, kBlock);
            position = (position + kBlock) % (input.getNumSamples() - kBlock);
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }
        setRateCounters (state);
    }

    // Each unit fed as the processor feeds it; the plain reference forms take
    // the same feeds.
    const auto feedCold = [] (auto& u, const ModTargets& f) { UnitFeed::cold (u, f); };
    const auto feedComp = [] (auto& u, const ModTargets& f) { UnitFeed::comp (u, f); };
    const auto feedRain = [] (auto& u, const ModTargets& f) { UnitFeed::rain (u, f, kRate); };
    const auto feedStorm = [] (auto& u, const ModTargets& f) { UnitFeed::storm (u, f); };
    const auto feedHeat = [] (auto& u, const ModTargets& f) { UnitFeed::heat (u, f); };

    void coldFx (benchmark::State& state, const char* preset) { runUnit<ColdFx> (state, preset, feedCold); }
    void ottComp (benchmark::State& state, const char* preset) { runUnit<OttComp> (state, preset, feedComp); }
    void rainEcho (benchmark::State& state, const char* preset) { runUnit<RainEcho> (state, preset, feedRain); }
    void stormWobble (benchmark::State& state, const char* preset) { runUnit<PitchWobble> (state, preset, feedStorm); }
    void heatWobble (benchmark::State& state, const char* preset) { runUnit<PitchWobble> (state, preset, feedHeat); }

    // The plain forms of the same units, for comparison: identical output.
    void coldFxPlain (benchmark::State& state, const char* preset) { runUnit<ReferenceUnits::ColdFx> (state, preset, feedCold); }
    void ottCompPlain (benchmark::State& state, const char* preset) { runUnit<ReferenceUnits::OttComp> (state, preset, feedComp); }
    void rainEchoPlain (benchmark::State& state, const char* preset) { runUnit<ReferenceUnits::RainEcho> (state, preset, feedRain); }
    void stormWobblePlain (benchmark::State& state, const char* preset) { runUnit<ReferenceUnits::PitchWobble> (state, preset, feedStorm); }

    void gustGate (benchmark::State& state, const char* preset)
    {
        // No host transport: the gusts run on their own clock.
        runUnit<GustGate> (state, preset, [] (GustGate& u, const ModTargets& f) { UnitFeed::gust (u, f, 0.0); u.setPosition (-1.0); });
    }
    void thunderFx (benchmark::State& state, const char* preset)
    {
        runUnit<ThunderFx> (state, preset, [] (ThunderFx& u, const ModTargets& f) { UnitFeed::thunder (u, f, kRate); });
    }
    void toneEq (benchmark::State& state, const char* preset)
    {
        runUnit<ToneEq> (state, preset, [] (ToneEq& u, const ModTargets& f) { UnitFeed::tone (u, f); });
    }

    // One unit at blocks of 32 and of 512 side by side, as ChainBlockPair
    // runs the whole processor: which unit pays what for each small block.
    // "extra_per_block" is what a 32-sample block costs beyond 32 frames at
    // the 512-sample rate, in nanoseconds.
    template <typename Unit, typename FeedFn>
    void unitBlockPair (benchmark::State& state, const char* preset, FeedFn feed)
    {
        const juce::ScopedNoDenormals noDenormals;
        const auto targets = targetsFor (preset);
        const auto& input = benchInput();
        constexpr int frames = 4096;

        struct Runner
        {
            Unit unit;
            int block;
            juce::AudioBuffer<float> ahead { 2, frames };
        };
        Runner small { {}, 32 }, large { {}, 512 };
        int position = 0;
        for (auto* r : { &small, &large })
        {
            r->unit.prepare ({ kRate, (juce::uint32) r->block, 2 });
            feed (r->unit, targets);
        }

        const auto run = [&] (Runner& r) {
            for (int done = 0; done < frames; done += r.block)
            {
                juce::AudioBuffer<float> view (r.ahead.getArrayOfWritePointers(), 2, done, r.block);
                r.unit.process (view);
            }
            benchmark::DoNotOptimize (r.ahead.getReadPointer (0));
        };
        double smallSeconds = 0.0, largeSeconds = 0.0;
        const auto timed = [&] (Runner& r, double& seconds, bool count) {
            for (int ch = 0; ch < 2; ++ch)
                r.ahead.copyFrom (ch, 0, input, ch, position, frames);
            const auto start = std::chrono::steady_clock::now();
            run (r);
            if (count)
                seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        };
        // A second to let every smoother reach its target.
        for (int i = 0; i < 12; ++i)
        {
            timed (small, smallSeconds, false);
            timed (large, largeSeconds, false);
        }
        bool smallFirst = true;
        for (auto _ : state)
        {
            position = (position + frames) % (input.getNumSamples() - frames);
            timed (smallFirst ? small : large, smallFirst ? smallSeconds : largeSeconds, true);
            timed (smallFirst ? large : small, smallFirst ? largeSeconds : smallSeconds, true);
            smallFirst = ! smallFirst;
        }
        const double total = (double) state.iterations() * frames;
        state.counters["per_frame_32"] = benchmark::Counter (1.0e9 * smallSeconds / total);
        state.counters["per_frame_512"] = benchmark::Counter (1.0e9 * largeSeconds / total);
        state.counters["ratio"] = benchmark::Counter (smallSeconds / largeSeconds);
        state.counters["extra_per_block"] = benchmark::Counter (1.0e9 * (smallSeconds - largeSeconds) / (total / 32.0));
    }

    // The chain's reverb in the shape the block pairs drive.
    struct ReverbUnit
    {
        RoomReverb reverb;
        void prepare (const juce::dsp::ProcessSpec& spec) { reverb.setSampleRate (spec.sampleRate); }
        void process (juce::AudioBuffer<float>& block) noexcept
        {
            reverb.processStereo (block.getWritePointer (0), block.getWritePointer (1), block.getNumSamples());
        }
    };

    void registerUnitBlockPairs()
    {
        const auto add = [] (const char* unit, auto body) {
            for (const char* preset : { "calm", "worst" })
            {
                const auto name = std::string ("UnitBlockPair/") + unit + "/" + preset;
                benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) { body (s, preset); })
                    ->Iterations (600)
                    ->Unit (benchmark::kMillisecond);
            }
        };
        add ("ColdFx", [] (auto& s, const char* p) { unitBlockPair<ColdFx> (s, p, feedCold); });
        add ("StormWobble", [] (auto& s, const char* p) { unitBlockPair<PitchWobble> (s, p, feedStorm); });
        add ("HeatWobble", [] (auto& s, const char* p) { unitBlockPair<PitchWobble> (s, p, feedHeat); });
        add ("OttComp", [] (auto& s, const char* p) { unitBlockPair<OttComp> (s, p, feedComp); });
        add ("GustGate", [] (auto& s, const char* p) {
            unitBlockPair<GustGate> (s, p, [] (GustGate& u, const ModTargets& f) { UnitFeed::gust (u, f, 0.0); u.setPosition (-1.0); });
        });
        add ("ThunderFx", [] (auto& s, const char* p) {
            unitBlockPair<ThunderFx> (s, p, [] (ThunderFx& u, const ModTargets& f) { UnitFeed::thunder (u, f, kRate); });
        });
        add ("RainEcho", [] (auto& s, const char* p) { unitBlockPair<RainEcho> (s, p, feedRain); });
        add ("RoomReverb", [] (auto& s, const char* p) {
            unitBlockPair<ReverbUnit> (s, p, [] (ReverbUnit& u, ModTargets f) {
                if (f.reverbWet <= 0.001f)
                    f = targetsFor ("snow");
                u.reverb.setParameters (UnitFeed::reverb (f));
            });
        });
        add ("ToneEq", [] (auto& s, const char* p) { unitBlockPair<ToneEq> (s, p, [] (ToneEq& u, const ModTargets& f) { UnitFeed::tone (u, f); }); });
    }

    const bool unitBlockPairsRegistered = (registerUnitBlockPairs(), true);

    // juce::Reverb alone, the yardstick, with the parameters the weather gives
    // (snow's when the preset has no reverb of its own).
    void reverbYardstick (benchmark::State& state, const char* preset)
    {
        const juce::ScopedNoDenormals noDenormals;
        auto f = targetsFor (preset);
        if (f.reverbWet <= 0.001f)
            f = targetsFor ("snow");

        juce::Reverb reverb;
        reverb.setSampleRate (kRate);
        reverb.setParameters (UnitFeed::reverb (f));

        const auto& input = benchInput();
        juce::AudioBuffer<float> work (2, kBlock);
        int position = 0;
        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, 0, input, ch, position, kBlock);
            position = (position + kBlock) % (input.getNumSamples() - kBlock);
            reverb.processStereo (work.getWritePointer (0), work.getWritePointer (1), kBlock);
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }
        setRateCounters (state);
    }

    // The chain's own reverb with the same parameters.
    void roomReverb (benchmark::State& state, const char* preset)
    {
        const juce::ScopedNoDenormals noDenormals;
        auto f = targetsFor (preset);
        if (f.reverbWet <= 0.001f)
            f = targetsFor ("snow");

        RoomReverb reverb;
        reverb.setParameters (UnitFeed::reverb (f));
        reverb.setSampleRate (kRate);

        const auto& input = benchInput();
        juce::AudioBuffer<float> work (2, kBlock);
        int position = 0;
        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, 0, input, ch, position, kBlock);
            position = (position + kBlock) % (input.getNumSamples() - kBlock);
            reverb.processStereo (work.getWritePointer (0), work.getWritePointer (1), kBlock);
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }
        setRateCounters (state);
    }

    // Left in place until the process ends: destroyed among the other
    // statics at exit, it would run after JUCE's own shutdown lists are gone.
    void initialiseJuce()
    {
        static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (initialiser);
    }

    void freezeWeather (StratolumeAudioProcessor& p, const char* preset)
    {
        FreezeCore::Snapshot s;
        s.valid = true;
        s.weather = *WeatherPresets::find (preset);
        p.applyFrozen (s);
    }

    // The whole processor at a sample rate and host block size, frozen on a
    // preset and run for a second. With `fading`, eight weather changes a
    // quarter of a second apart then leave eight voices fading out (each had
    // reached a weight the fade keeps) under a ninth fading in, so the
    // targets move every block; the next 14 seconds stay within the fade.
    struct ChainRunner
    {
        ChainRunner (const char* preset, double sampleRate, int blockSize, bool fading)
            : rate (sampleRate), block (blockSize), work (2, blockSize)
        {
            initialiseJuce();
            freezeWeather (p, preset);
            p.setRateAndBufferSizeDetails (rate, block);
            p.prepareToPlay (rate, block);
            for (int i = 0; i < (int) rate / block; ++i)
                nextBlock();
            if (fading)
            {
                const char* changes[] { "cold", "snow", "heatwave", "storm", "thunderstorm", "fog-night", "rain", preset };
                for (const char* name : changes)
                {
                    freezeWeather (p, name);
                    for (int i = 0; i < (int) (0.25 * rate) / block; ++i)
                        nextBlock();
                }
            }
        }

        void nextBlock()
        {
            const auto& input = benchInput();
            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, 0, input, ch, position, block);
            position = (position + block) % (input.getNumSamples() - block);
            p.processBlock (work, midi);
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }

        // The next `frames` of the input into `ahead`, to be processed by
        // processAhead without the copying in the time taken.
        void fillAhead (int frames)
        {
            const auto& input = benchInput();
            ahead.setSize (2, frames, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                ahead.copyFrom (ch, 0, input, ch, position, frames);
            position = (position + frames) % (input.getNumSamples() - frames);
        }

        void processAhead()
        {
            for (int done = 0; done < ahead.getNumSamples(); done += block)
            {
                juce::AudioBuffer<float> view (ahead.getArrayOfWritePointers(), 2, done, block);
                p.processBlock (view, midi);
            }
            benchmark::DoNotOptimize (ahead.getReadPointer (0));
        }

        StratolumeAudioProcessor p;
        double rate;
        int block;
        juce::AudioBuffer<float> work, ahead;
        juce::MidiBuffer midi;
        int position = 0;
    };

    void chainAt (benchmark::State& state, const char* preset, double rate, int block, bool fading)
    {
        ChainRunner runner (preset, rate, block, fading);
        for (auto _ : state)
            runner.nextBlock();
        const double frames = (double) state.iterations() * block;
        state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["x_realtime"] = benchmark::Counter (frames / rate, benchmark::Counter::kIsRate);
    }

    // 32- and 512-sample blocks side by side: each iteration runs 4096 frames
    // through a processor fed blocks of 32 and 4096 through one fed blocks of
    // 512, in turn, so that both see the same moments of a shared machine
    // whose speed drifts from minute to minute. Only the processing is timed,
    // as a host's own copying is not the plug-in's. "ratio" is the cost per
    // frame at 32 over that at 512.
    void chainBlockPair (benchmark::State& state, const char* preset, bool fading)
    {
        ChainRunner small (preset, 48000.0, 32, fading), large (preset, 48000.0, 512, fading);
        constexpr int frames = 4096;
        double smallSeconds = 0.0, largeSeconds = 0.0;
        const auto timed = [] (ChainRunner& runner, double& seconds) {
            runner.fillAhead (frames);
            const auto start = std::chrono::steady_clock::now();
            runner.processAhead();
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        };
        bool smallFirst = true;
        for (auto _ : state)
        {
            if (smallFirst)
            {
                timed (small, smallSeconds);
                timed (large, largeSeconds);
            }
            else
            {
                timed (large, largeSeconds);
                timed (small, smallSeconds);
            }
            smallFirst = ! smallFirst;
        }
        const double total = (double) state.iterations() * frames;
        state.counters["per_frame_32"] = benchmark::Counter (1.0e9 * smallSeconds / total);
        state.counters["per_frame_512"] = benchmark::Counter (1.0e9 * largeSeconds / total);
        state.counters["ratio"] = benchmark::Counter (smallSeconds / largeSeconds);
    }

    // The effect chain alone, without the processor's glue (parameters,
    // crossfade, meters): steady targets fed every block, mix 100.
    void chainAlone (benchmark::State& state, const char* preset)
    {
        WeatherChain chain;
        chain.prepare (kRate, 2, 1.0f);
        const auto targets = targetsFor (preset);
        juce::AudioBuffer<float> work (2, kBlock), dry (2, kBlock);
        const auto& input = benchInput();
        int position = 0;
        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, 0, input, ch, position, kBlock);
            position = (position + kBlock) % (input.getNumSamples() - kBlock);
            chain.feed (targets, 0.0);
            chain.process (work, dry, -1.0);
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }
        setRateCounters (state);
    }

    // The whole processor, as a host would run it.
    void wholeChain (benchmark::State& state, const char* preset) { chainAt (state, preset, kRate, kBlock, false); }

    void registerScalingBenchmarks()
    {
        for (const char* preset : { "calm", "worst" })
        {
            for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
            {
                const auto name = std::string ("ChainRate/") + preset + "/" + std::to_string ((int) rate);
                benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) { chainAt (s, preset, rate, kBlock, false); });
            }
            for (const int block : { 32, 512 })
            {
                for (const bool fading : { false, true })
                {
                    const auto name = std::string ("ChainBlock/") + preset + "/" + std::to_string (block) + (fading ? "/fading" : "/steady");
                    // Fading: fewer blocks than 15 s holds, so the fade never ends.
                    const auto iterations = (benchmark::IterationCount) (block == 32 ? 20000 : 1300);
                    auto* b = benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) { chainAt (s, preset, 48000.0, block, fading); });
                    if (fading)
                        b->Iterations (iterations);
                }
            }
            for (const bool fading : { false, true })
            {
                const auto name = std::string ("ChainBlockPair/") + preset + (fading ? "/fading" : "/steady");
                auto* b = benchmark::RegisterBenchmark (name.c_str(), [=] (benchmark::State& s) { chainBlockPair (s, preset, fading); });
                // Fading: 150 x 4096 frames stay within the fade.
                b->Iterations (fading ? 150 : 600)->Unit (benchmark::kMillisecond);
            }
        }
    }

    const bool scalingRegistered = (registerScalingBenchmarks(), true);

    // CPU time of this thread, so that being descheduled on a busy machine
    // does not count as a slow block.
    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    // Silence after the worst weather: every feedback path and filter decays
    // toward zero. The processor flushes denormals, so no block should cost
    // more than a loud one; "slowest_block" is the most CPU time any one
    // 512-sample block took (a loud block of the worst weather takes about
    // 512 x Chain_worst's per_frame).
    void silentTail (benchmark::State& state)
    {
        initialiseJuce();
        StratolumeAudioProcessor p;
        freezeWeather (p, "worst");
        p.setRateAndBufferSizeDetails (kRate, kBlock);
        p.prepareToPlay (kRate, kBlock);

        const auto& input = benchInput();
        juce::AudioBuffer<float> work (2, kBlock);
        juce::MidiBuffer midi;
        for (int position = 0; position + kBlock <= input.getNumSamples(); position += kBlock)
        {
            for (int ch = 0; ch < 2; ++ch)
                work.copyFrom (ch, 0, input, ch, position, kBlock);
            p.processBlock (work, midi);
        }

        double slowest = 0.0;
        for (auto _ : state)
        {
            work.clear();
            const double start = threadSeconds();
            p.processBlock (work, midi);
            slowest = std::max (slowest, threadSeconds() - start);
            benchmark::DoNotOptimize (work.getReadPointer (0));
        }
        setRateCounters (state);
        state.counters["slowest_block"] = slowest;
    }
}

BENCHMARK (copyOnly);

BENCHMARK_CAPTURE (coldFx, ColdFx_calm, "calm");
BENCHMARK_CAPTURE (coldFx, ColdFx_worst, "worst");
BENCHMARK_CAPTURE (coldFxPlain, ColdFxPlain_worst, "worst");
BENCHMARK_CAPTURE (stormWobble, StormWobble_calm, "calm");
BENCHMARK_CAPTURE (stormWobble, StormWobble_worst, "worst");
BENCHMARK_CAPTURE (stormWobblePlain, StormWobblePlain_calm, "calm");
BENCHMARK_CAPTURE (stormWobblePlain, StormWobblePlain_worst, "worst");
BENCHMARK_CAPTURE (heatWobble, HeatWobble_calm, "calm");
BENCHMARK_CAPTURE (heatWobble, HeatWobble_heatwave, "heatwave");
BENCHMARK_CAPTURE (ottComp, OttComp_calm, "calm");
BENCHMARK_CAPTURE (ottComp, OttComp_worst, "worst");
BENCHMARK_CAPTURE (ottCompPlain, OttCompPlain_calm, "calm");
BENCHMARK_CAPTURE (ottCompPlain, OttCompPlain_worst, "worst");
BENCHMARK_CAPTURE (gustGate, GustGate_calm, "calm");
BENCHMARK_CAPTURE (gustGate, GustGate_worst, "worst");
BENCHMARK_CAPTURE (thunderFx, ThunderFx_calm, "calm");
BENCHMARK_CAPTURE (thunderFx, ThunderFx_worst, "worst");
BENCHMARK_CAPTURE (rainEcho, RainEcho_calm, "calm");
BENCHMARK_CAPTURE (rainEcho, RainEcho_worst, "worst");
BENCHMARK_CAPTURE (rainEchoPlain, RainEchoPlain_calm, "calm");
BENCHMARK_CAPTURE (rainEchoPlain, RainEchoPlain_worst, "worst");
BENCHMARK_CAPTURE (toneEq, ToneEq_calm, "calm");
BENCHMARK_CAPTURE (toneEq, ToneEq_worst, "worst");
BENCHMARK_CAPTURE (reverbYardstick, Reverb_worst, "worst");
BENCHMARK_CAPTURE (roomReverb, RoomReverb_worst, "worst");

BENCHMARK_CAPTURE (chainAlone, WeatherChain_calm, "calm");
BENCHMARK_CAPTURE (chainAlone, WeatherChain_worst, "worst");
BENCHMARK_CAPTURE (wholeChain, Chain_calm, "calm");
BENCHMARK_CAPTURE (wholeChain, Chain_worst, "worst");
BENCHMARK (silentTail)->Iterations (48000 * 60 / kBlock);
