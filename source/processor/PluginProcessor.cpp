#include "processor/PluginProcessor.h"

#include "dsp/DenormalGuard.h"
#include "processor/StateBlock.h"
#include "weather/WeatherPresets.h"

namespace
{
    const juce::Identifier kStateType { "STATE" };
    const juce::Identifier kFrozenNode { "Frozen" };
    const juce::Identifier kStateVersion { "stateVersion" };
    // The format this build writes and the newest it reads.
    constexpr int kStateFormat = 1;
    const juce::Identifier kName { "name" };
    const juce::Identifier kTime { "time" };
    // Marks a freeze the user chose as an audition of a preset. A build that
    // does not know it reads the rest of the node as any frozen weather.
    const juce::Identifier kAudition { "audition" };
    const auto kWeatherAttributes = [] {
        std::array<juce::Identifier, WeatherFields::count> keys;
        for (size_t i = 0; i < keys.size(); ++i)
            keys[i] = WeatherFields::all[i].attribute;
        return keys;
    }();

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

    const int channels = std::max (1, getTotalNumOutputChannels());
    chain.prepare (newSampleRate, channels, mixParam->load() / 100.0f);
    if (dryBuffer.getNumChannels() != channels || dryBuffer.getNumSamples() != kMaxSubBlock)
        dryBuffer.setSize (channels, kMaxSubBlock);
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
    // Only this thread writes it: a plain increment, no read-modify-write.
    blocksProcessed.store (blocksProcessed.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);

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

    chain.feed (targets, gustTempo, crossfade.repeatsLastStep());
    chain.setMix (mixParam->load (std::memory_order_relaxed) / 100.0f);

    // The dry signal is kept only while it plays a part.
    const bool keepsDry = chain.needsDry();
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
            chain.process (buffer, dryBuffer, gustPosition);
        }
        else
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), n, start, len);
            chain.process (view, dryBuffer, gustPosition);
        }
    }
}

//==============================================================================
void StratolumeAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (kStateVersion, kStateFormat, nullptr);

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

    // A later format numbers itself higher, and may mean something else by
    // the same attributes: rather than misread it, the processor keeps what
    // it plays. A state without the number is of the first format.
    if (tree.hasProperty (kStateVersion) && tree[kStateVersion].toString().getIntValue() > kStateFormat)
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
