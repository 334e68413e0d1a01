#pragma once

#include "dsp/GustGate.h"
#include "dsp/ThunderFx.h"
#include "dsp/ToneEq.h"
#include "weather/ModEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

// How the chain's targets become each unit's settings: each target within
// the range the targets' table gives it, and the unit conversions, in one place, so the benchmarks and the
// tests that drive units directly feed them exactly as the plug-in does.
// Templates where a test or benchmark also feeds a plain reference form of
// the same unit.
namespace UnitFeed
{
    using T = ModTargets::Index;

    template <typename Cold>
    void cold (Cold& unit, const ModTargets& f) noexcept
    {
        unit.setTargets (f.coldDepth, f.coldRateHz, f.coldBits, f.coldHold, f.limited (T::coldCutoffHz));
    }

    template <typename Wobble>
    void storm (Wobble& unit, const ModTargets& f) noexcept
    {
        unit.setTargets (f.stormDepthMs, f.stormRateHz, f.stormRandom);
    }

    template <typename Wobble>
    void heat (Wobble& unit, const ModTargets& f) noexcept
    {
        unit.setTargets (f.heatDepthMs, f.heatRateHz, f.heatRandom);
    }

    template <typename Comp>
    void comp (Comp& unit, const ModTargets& f) noexcept
    {
        unit.setAmount (f.limited (T::compAmount));
    }

    // tempo: the host's beats per minute, or 0 when no host tempo is known.
    inline void gust (GustGate& unit, const ModTargets& f, double tempo) noexcept
    {
        unit.setTargets (f.limited (T::gustAmount), f.limited (T::gustRateHz),
                         f.limited (T::gustiness), f.limited (T::gustRecovery), tempo);
    }

    template <typename Thunder>
    void thunder (Thunder& unit, const ModTargets& f, double sampleRate) noexcept
    {
        unit.setTargets (f.limited (T::thunderAmount), f.thunderRate, f.limited (T::thunderLevel),
                         (float) (1.0 / (f.limited (T::thunderAttackMs) * 0.001 * sampleRate)));
    }

    template <typename Echo>
    void rain (Echo& unit, const ModTargets& f, double sampleRate) noexcept
    {
        unit.setTargets ((float) std::max (2.0, f.rainDelayMs * 0.001 * sampleRate), f.rainFeedback, f.rainWet,
                         f.rainCutoffHz, f.rainModMs);
    }

    // The reverb's dry level: unity gain in juce::Reverb's scale.
    inline constexpr float kReverbDryLevel = 0.5f;

    inline juce::Reverb::Parameters reverb (const ModTargets& f) noexcept
    {
        juce::Reverb::Parameters p;
        p.roomSize = f.limited (T::reverbRoom);
        p.damping = f.limited (T::reverbDamping);
        p.wetLevel = f.limited (T::reverbWet);
        p.dryLevel = kReverbDryLevel;
        p.width = 1.0f;
        p.freezeMode = 0.0f;
        return p;
    }

    template <typename Tone>
    void tone (Tone& unit, const ModTargets& f) noexcept
    {
        unit.setTargets (f.lowShelfDb, f.highShelfDb, f.limited (T::fogCutoffHz));
    }
}
