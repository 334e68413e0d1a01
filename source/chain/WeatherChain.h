#pragma once

#include "chain/ChainStages.h"
#include "chain/UnitFeed.h"
#include "dsp/ColdFx.h"
#include "dsp/GustGate.h"
#include "dsp/Modulators.h"
#include "dsp/OttComp.h"
#include "dsp/PitchWobble.h"
#include "dsp/RainEcho.h"
#include "dsp/ThunderFx.h"
#include "dsp/ToneEq.h"
#include "weather/ModEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

// The effect chain the weather plays: the units in their order, the reverb
// and its tail, the stereo width, the soft clip and the dry/wet mix. It knows
// nothing of hosts, parameters or where the weather comes from: its owner
// feeds it a block's targets and runs it on sub-blocks of at most
// kMaxSubBlock samples. Like the units it allocates only in prepare.

// The stages in the order they play: the type, the member, and how a
// block's targets `f` feed it (UnitFeed; `tempo` and `sampleRate` are the
// chain's). Adding a unit is one line here, after its files and its rows in
// the targets table.
// clang-format off
#define STRATOLUME_CHAIN_STAGES(X)                                                 \
    X (ColdFx,      coldFx,      UnitFeed::cold (coldFx, f))                       \
    X (PitchWobble, stormWobble, UnitFeed::storm (stormWobble, f))                 \
    X (PitchWobble, heatWobble,  UnitFeed::heat (heatWobble, f))                   \
    X (OttComp,     ottComp,     UnitFeed::comp (ottComp, f))                      \
    X (GustGate,    gustGate,    UnitFeed::gust (gustGate, f, tempo))              \
    X (ThunderFx,   thunderFx,   UnitFeed::thunder (thunderFx, f, sampleRate))     \
    X (RainEcho,    rainEcho,    UnitFeed::rain (rainEcho, f, sampleRate))         \
    X (ReverbStage, reverb,      reverb.setParameters (UnitFeed::reverb (f)))      \
    X (WidthStage,  width,       width.setTarget (f.limited (ModTargets::Index::width))) \
    X (ToneEq,      toneEq,      UnitFeed::tone (toneEq, f))
// clang-format on

class WeatherChain
{
public:
    // Sizes and clears everything for a rate and a channel count (1 or more),
    // the mix starting at `mix` (0..1).
    void prepare (double sampleRate, int numChannels, float mix);

    // A block's targets and the host's tempo in beats per minute (0 when none
    // is known). `repeatsLast`: the caller knows these are the targets fed
    // last, which spares comparing them.
    void feed (const ModTargets& targets, double tempo, bool repeatsLast = false) noexcept;

    // The mix (0..1) the next samples glide to, over 50 ms.
    void setMix (float mix) noexcept { mixSmoother.setTargetValue (mix); }

    // Whether process reads the dry signal: fully wet and staying so, it
    // plays no part, and the owner need not copy it.
    bool needsDry() const noexcept { return mixSmoother.isSmoothing() || mixSmoother.getTargetValue() < 1.0f; }

    // Runs one sub-block in place (at most kMaxSubBlock samples, no more
    // channels than prepared) and mixes it with `dry`, the same samples as
    // they came in (read only while needsDry()). position: the host's place
    // in beats at the sub-block's start, or -1 when it stands still or has
    // no tempo.
    void process (juce::AudioBuffer<float>& view, const juce::AudioBuffer<float>& dry, double position) noexcept;

private:
    void mix (juce::AudioBuffer<float>& view, const juce::AudioBuffer<float>& dry) noexcept;

    double sampleRate = 44100.0;

#define STRATOLUME_STAGE_MEMBER(Type, member, feeding) Type member;
    STRATOLUME_CHAIN_STAGES (STRATOLUME_STAGE_MEMBER)
#undef STRATOLUME_STAGE_MEMBER
    LinearRamp mixSmoother;

    // The targets and tempo the units were last fed, to skip feeding them
    // the same again.
    ModTargets fedTargets;
    double fedTempo = 0.0;
    bool unitsFed = false;
};
