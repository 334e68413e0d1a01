#include "audio/PluginProcessor.h"

#include "audio/DenormalGuard.h"
#include "audio/StateBlock.h"
#include "audio/UnitFeed.h"
#include "audio/units/Quad.h"
#include "audio/weather/WeatherPresets.h"
#include "editor/PluginEditor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    const juce::Identifier kStateType { "STATE" };
    const juce::Identifier kFrozenNode { "Frozen" };
    const juce::Identifier kStateVersion { "stateVersion" };
    const juce::Identifier kName { "name" };
    const juce::Identifier kTime { "time" };
    // Marks a freeze the user chose as an audition of a preset. A build that
    // does not know it reads the rest of the node as any frozen weather.
    const juce::Identifier kAudition { "audition" };
    const std::array<juce::Identifier, 10> kWeatherAttributes { "t", "r", "s", "w", "g", "h", "c", "p", "d", "k" };

    void addPercentParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                              const char* id, const char* name, float defaultValue)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                 juce::NormalisableRange<float> (0.0f, 100.0f, 1.0f, 1.0f, false),
                                                                 defaultValue, "%"));
    }

    // A depth, 0 to 200 %: added after the first release, so its version
    // hint is the next one, and hosts keep automation of the first two.
    void addDepthParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const Depths::Element& element)
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { element.parameterId, 2 }, element.parameterName,
            juce::NormalisableRange<float> (Depths::kMinPercent, Depths::kMaxPercent, 1.0f, 1.0f, false),
            Depths::kDefaultPercent, "%"));
    }

    // Soft clip that leaves everything up to 0.85 alone and approaches full
    // scale above it.
    inline float softClip (float w) noexcept
    {
        const float a = std::abs (w);
        if (a <= 0.85f)
            return w;
        return std::copysign (0.85f + 0.15f * std::tanh ((a - 0.85f) / 0.15f), w);
    }

    // The output sample from the chain's and the dry one at mix m. Fully wet,
    // the dry sample plays no part: leaving it out keeps a NaN from upstream
    // (NaN times zero is NaN) out of the output. For finite input the result
    // is the same either way.
    inline float mixSample (float dry, float wet, float m) noexcept
    {
        return m >= 1.0f ? softClip (wet) : dry * (1.0f - m) + softClip (wet) * m;
    }

    // The preset a saved freeze auditions: only when the node names one and
    // holds exactly its weather, so a hand-edited or foreign node never shows
    // a choice that is not what plays.
    std::string savedAudition (const juce::ValueTree& node, const WeatherState& weather)
    {
        const auto name = node[kAudition].toString();
        for (const auto& preset : WeatherPresets::all())
        {
            if (name != preset.name)
                continue;
            WeatherState stored;
            return FreezeCore::fromFields (FreezeCore::toFields (preset.weather), stored)
                           && FreezeCore::toFields (stored) == FreezeCore::toFields (weather)
                       ? std::string (preset.name)
                       : std::string();
        }
        return {};
    }

    // Another plug-in upstream may hand us NaN or infinity. The wet path
    // treats such samples as silence so that no filter or feedback state is
    // poisoned until the next prepareToPlay.
    void silenceNonFinite (juce::AudioBuffer<float>& view) noexcept
    {
        for (int ch = 0; ch < view.getNumChannels(); ++ch)
        {
            auto* data = view.getWritePointer (ch);
            // A select rather than a branch, so that the loop vectorises:
            // NaN fails the comparison too.
            for (int i = 0; i < view.getNumSamples(); ++i)
                data[i] = std::abs (data[i]) <= std::numeric_limits<float>::max() ? data[i] : 0.0f;
        }
    }
}

StratolumeAudioProcessor::StratolumeAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, kStateType, createParameterLayout())
{
    influenceParam = apvts.getRawParameterValue (kInfluenceId);
    mixParam = apvts.getRawParameterValue (kMixId);
    for (size_t i = 0; i < depthParams.size(); ++i)
        depthParams[i] = apvts.getRawParameterValue (Depths::kElements[i].parameterId);

    // Built with the dry level every block asks for (unity gain), which the
    // ramps start from when prepareToPlay sets the sample rate: the reverb's
    // gains ramp only while it runs, so a reverb built with another would dip
    // the signal for its first 10 ms when snow or fog arrives.
    juce::Reverb::Parameters p;
    p.roomSize = 0.5f;
    p.damping = 0.5f;
    p.wetLevel = 0.33f;
    p.dryLevel = UnitFeed::kReverbDryLevel;
    p.width = 1.0f;
    p.freezeMode = 0.0f;
    reverb.setParameters (p);

    // The delay lines and buffers are sized in prepareToPlay, at the rate
    // the host plays at; a host that only scans or loads the plug-in never
    // pays for them. A processBlock before prepareToPlay finds no dry buffer
    // and passes the signal through untouched. The service is not started
    // here: constructors must never start threads.
}

StratolumeAudioProcessor::~StratolumeAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout StratolumeAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    addPercentParameter (layout, kInfluenceId, "Weather Influence", 100.0f);
    addPercentParameter (layout, kMixId, "Mix", 100.0f);
    for (const auto& element : Depths::kElements)
        addDepthParameter (layout, element);
    return layout;
}

ElementDepths StratolumeAudioProcessor::getDepths() const noexcept
{
    ElementDepths depths;
    for (int i = 0; i < ElementDepths::count; ++i)
        depths[i] = depthParams[(size_t) i]->load (std::memory_order_relaxed) / 100.0f;
    return depths;
}

bool StratolumeAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void StratolumeAudioProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    crossfade.reset();
    service->ensureStarted();
    prepareChain (newSampleRate, getTotalNumOutputChannels());
}

void StratolumeAudioProcessor::prepareChain (double newSampleRate, int outputChannels)
{
    const juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) kMaxSubBlock,
                                        (juce::uint32) (outputChannels >= 2 ? outputChannels : 1) };

    coldFx.prepare (spec);
    stormWobble.prepare (spec);
    heatWobble.prepare (spec);
    gustGate.prepare (spec);
    ottComp.prepare (spec);
    thunderFx.prepare (spec);
    rainEcho.prepare (spec);

    reverb.setSampleRate (newSampleRate);
    reverb.reset();
    reverbTail = 0;
    unitsFed = false;

    width.reset (newSampleRate, 0.4);
    width.setCurrentAndTargetValue (1.0f);

    toneEq.prepare (spec);

    mixSmoother.reset (newSampleRate, 0.05);
    mixSmoother.setCurrentAndTargetValue (mixParam->load() / 100.0f);

    if (dryBuffer.getNumChannels() != (int) spec.numChannels || dryBuffer.getNumSamples() != kMaxSubBlock)
        dryBuffer.setSize ((int) spec.numChannels, kMaxSubBlock);
    dryBuffer.clear();
}

WeatherState StratolumeAudioProcessor::currentWeatherSource() const noexcept
{
    WeatherState w;
    if (frozen.load (std::memory_order_acquire))
        w = frozenWeather.load();
    else if (! service->readWeather (w))
        w = WeatherState {};

    w.kind = limitKind (w.kind);
    return w;
}

void StratolumeAudioProcessor::feedTargets (const ModTargets& f, double gustTempo) noexcept
{
    if (f.reverbWet > 0.001f)
        reverbTail = (int) (10.0 * sampleRate);

    // In steady weather the targets repeat block after block, and the units
    // already hold them: their setters only store targets, so feeding the
    // same ones again would change nothing but cost time in small blocks.
    if (unitsFed && gustTempo == fedGustTempo
        && (crossfade.repeatsLastStep() || std::memcmp (&f, &fedTargets, sizeof (ModTargets)) == 0))
        return;
    unitsFed = true;
    fedTargets = f;
    fedGustTempo = gustTempo;

    UnitFeed::cold (coldFx, f);
    UnitFeed::storm (stormWobble, f);
    UnitFeed::heat (heatWobble, f);
    UnitFeed::gust (gustGate, f, gustTempo);
    UnitFeed::comp (ottComp, f);
    UnitFeed::thunder (thunderFx, f, sampleRate);
    UnitFeed::rain (rainEcho, f, sampleRate);

    reverb.setParameters (UnitFeed::reverb (f));

    width.setTargetValue (juce::jlimit (0.0f, 1.0f, f.width));
    UnitFeed::tone (toneEq, f);
}

void StratolumeAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const DenormalGuard noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int n = std::min ({ getTotalNumInputChannels(), buffer.getNumChannels(), dryBuffer.getNumChannels() });
    for (int ch = std::max (0, getTotalNumInputChannels()); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);
    if (n <= 0 || numSamples <= 0)
        return;

    const float influence = influenceParam->load (std::memory_order_relaxed) / 100.0f;
    const ModTargets& targets = crossfade.step (currentWeatherSource(), influence, getDepths(), numSamples / sampleRate);

    // Targets that repeat the last block's hold the meters where they are.
    if (! crossfade.repeatsLastStep())
        for (int i = 0; i < ModTargets::numMeters; ++i)
            meters[(size_t) i].store (targets[ModTargets::firstMeter + i], std::memory_order_relaxed);

    double bpm = 0.0, ppq = -1.0;
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            bpm = position->getBpm().orFallback (0.0);
            if (position->getIsPlaying())
                ppq = position->getPpqPosition().orFallback (-1.0);
        }
    }

    const double gustTempo = (bpm >= 20.0 && bpm <= 400.0) ? bpm : 0.0;
    const double startPosition = bpm > 0.0 ? ppq : -1.0;

    feedTargets (targets, gustTempo);
    mixSmoother.setTargetValue (mixParam->load (std::memory_order_relaxed) / 100.0f);

    // The dry signal is kept only while it plays a part: fully wet and
    // staying so, it plays none.
    const bool keepsDry = mixSmoother.isSmoothing() || mixSmoother.getTargetValue() < 1.0f;
    for (int start = 0; start < numSamples; start += kMaxSubBlock)
    {
        const int len = std::min (kMaxSubBlock, numSamples - start);
        if (keepsDry)
            for (int ch = 0; ch < n; ++ch)
                dryBuffer.copyFrom (ch, 0, buffer, ch, start, len);

        const double gustPosition = startPosition >= 0.0 ? startPosition + (start / sampleRate) * bpm / 60.0 : -1.0;
        // The host's buffer itself when it is one piece of the chain's
        // channels (small blocks, the usual case); otherwise a view onto its
        // memory, which up to 32 channels needs no allocation.
        if (len == numSamples && n == buffer.getNumChannels())
        {
            processSubBlock (buffer, gustPosition);
        }
        else
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), n, start, len);
            processSubBlock (view, gustPosition);
        }
    }
}

void StratolumeAudioProcessor::processSubBlock (juce::AudioBuffer<float>& view, double gustPosition) noexcept
{
    silenceNonFinite (view);

    gustGate.setPosition (gustPosition);

    coldFx.process (view);
    stormWobble.process (view);
    heatWobble.process (view);
    ottComp.process (view);
    gustGate.process (view);
    thunderFx.process (view);
    rainEcho.process (view);
    runReverbStage (view);
    runWidthStage (view);
    toneEq.process (view);

    mixIntoOutput (view);
}

void StratolumeAudioProcessor::runReverbStage (juce::AudioBuffer<float>& view) noexcept
{
    if (reverbTail <= 0)
        return;

    reverbTail -= view.getNumSamples();
    if (view.getNumChannels() >= 2)
        reverb.processStereo (view.getWritePointer (0), view.getWritePointer (1), view.getNumSamples());
    else
        reverb.processMono (view.getWritePointer (0), view.getNumSamples());

    // Once the tail has rung out, clear the buffers so that the next snowfall
    // starts from silence.
    if (reverbTail <= 0)
        reverb.reset();
}

void StratolumeAudioProcessor::runWidthStage (juce::AudioBuffer<float>& view) noexcept
{
    if (view.getNumChannels() < 2)
        return;
    if (! width.isSmoothing() && width.getTargetValue() > 0.999f)
        return;

    auto* left = view.getWritePointer (0);
    auto* right = view.getWritePointer (1);
    for (int i = 0; i < view.getNumSamples(); ++i)
    {
        const float w = width.getNextValue();
        const float mid = (left[i] + right[i]) * 0.5f;
        const float side = (left[i] - right[i]) * 0.5f * w;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

void StratolumeAudioProcessor::mixIntoOutput (juce::AudioBuffer<float>& view) noexcept
{
    const int numChannels = view.getNumChannels();
    const int len = view.getNumSamples();
    float* const* outs = view.getArrayOfWritePointers();

    // A mix that stands still: a channel at a time, the same arithmetic.
    if (! mixSmoother.isSmoothing())
    {
        // Four samples at a time where none of them reaches the soft clip
        // (the usual case), one at a time where one does: the same values.
        const float m = mixSmoother.getTargetValue();
        const Quad knee = Quad::broadcast (0.85f), drySide = Quad::broadcast (1.0f - m), wetSide = Quad::broadcast (m);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* out = outs[ch];
            const float* dry = dryBuffer.getReadPointer (ch);
            int i = 0;
            for (; i + 4 <= len; i += 4)
            {
                const Quad wet = Quad::load (out + i);
                if (Quad::anyGreater (Quad::abs (wet), knee))
                {
                    for (int j = i; j < i + 4; ++j)
                        out[j] = mixSample (dry[j], out[j], m);
                }
                else if (m < 1.0f)
                {
                    (Quad::load (dry + i) * drySide + wet * wetSide).store (out + i);
                }
            }
            for (; i < len; ++i)
                out[i] = mixSample (dry[i], out[i], m);
        }
        return;
    }

    for (int i = 0; i < len; ++i)
    {
        const float m = mixSmoother.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            outs[ch][i] = mixSample (dryBuffer.getSample (ch, i), outs[ch][i], m);
    }
}

juce::AudioProcessorEditor* StratolumeAudioProcessor::createEditor()
{
    return new StratolumeAudioProcessorEditor (*this);
}

//==============================================================================
void StratolumeAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (kStateVersion, 1, nullptr);

    const auto snapshot = getFrozenSnapshot();
    if (snapshot.valid)
    {
        juce::ValueTree node (kFrozenNode);
        const auto fields = FreezeCore::toFields (snapshot.weather);
        for (size_t i = 0; i < fields.size(); ++i)
            node.setProperty (kWeatherAttributes[i], fields[i], nullptr);
        node.setProperty (kName, juce::String::fromUTF8 (snapshot.name.c_str()), nullptr);
        node.setProperty (kTime, (juce::int64) snapshot.time, nullptr);
        if (! snapshot.audition.empty())
            node.setProperty (kAudition, juce::String::fromUTF8 (snapshot.audition.c_str()), nullptr);
        state.appendChild (node, nullptr);
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void StratolumeAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = StateBlock::read (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (kStateType.toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    FreezeCore::Snapshot snapshot;
    auto frozenNode = tree.getChildWithName (kFrozenNode);
    if (frozenNode.isValid())
    {
        bool complete = true;
        FreezeCore::Fields fields {};
        for (size_t i = 0; i < fields.size(); ++i)
        {
            if (! frozenNode.hasProperty (kWeatherAttributes[i]))
            {
                complete = false;
                break;
            }
            fields[i] = frozenNode[kWeatherAttributes[i]].toString().getDoubleValue();
        }

        if (complete && FreezeCore::fromFields (fields, snapshot.weather))
        {
            snapshot.valid = true;
            snapshot.name = frozenNode[kName].toString().toStdString();
            snapshot.time = frozenNode.hasProperty (kTime) ? frozenNode[kTime].toString().getLargeIntValue() : 0;
            snapshot.audition = savedAudition (frozenNode, snapshot.weather);
        }
    }

    // Every "Frozen" child goes, not only the one read: a stray second one
    // would otherwise live on in the parameter tree and be saved again.
    for (auto stray = tree.getChildWithName (kFrozenNode); stray.isValid(); stray = tree.getChildWithName (kFrozenNode))
        tree.removeChild (stray, nullptr);

    tree.removeProperty (kStateVersion, nullptr);

    // A parameter the block does not hold (every depth, in a block saved
    // before there were depths) takes its default, not whatever it held
    // before the load: the framework would keep the latter.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! tree.getChildWithProperty ("id", ranged->paramID).isValid())
                tree.appendChild (juce::ValueTree ("PARAM", { { "id", ranged->paramID },
                                                              { "value", ranged->convertFrom0to1 (ranged->getDefaultValue()) } }),
                                  nullptr);

    apvts.replaceState (tree);

    // The tree may now hold a value the parameter could not take (off its
    // whole-percent grid, say) or none at all for a parameter the block left
    // out. Write back what the parameters really hold, so the next save says
    // what is playing and saving, loading and saving again give the same bytes.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (auto child = apvts.state.getChildWithProperty ("id", ranged->paramID); child.isValid())
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getValue()), nullptr);

    applyFrozen (snapshot);
}

void StratolumeAudioProcessor::applyFrozen (const FreezeCore::Snapshot& snapshot)
{
    {
        const juce::ScopedLock sl (snapshotLock);
        frozenSnapshot = snapshot;
    }

    if (snapshot.valid)
        frozenWeather.store (snapshot.weather);

    // After the weather, so that the audio thread never sees frozen with
    // stale weather.
    frozen.store (snapshot.valid, std::memory_order_release);
}

FreezeCore::Snapshot StratolumeAudioProcessor::getFrozenSnapshot() const
{
    const juce::ScopedLock sl (snapshotLock);
    return frozenSnapshot;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new StratolumeAudioProcessor();
}
