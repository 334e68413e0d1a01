#pragma once

#include "chain/WeatherChain.h"
#include "service/WeatherService.h"
#include "weather/ElementDepths.h"
#include "weather/FreezeCore.h"
#include "weather/ModEngine.h"
#include "weather/WeatherCrossfade.h"
#include "weather/WeatherState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

class StratolumeAudioProcessor : public juce::AudioProcessor
{
public:
    StratolumeAudioProcessor();
    ~StratolumeAudioProcessor() override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // Defined in plugin/PluginEntry.cpp, the layer above the editor.
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Stratolume"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 15.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list the one program by name, and validators refuse a nameless one.
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Installs a frozen weather (valid snapshot) or returns to the live one.
    void applyFrozen (const FreezeCore::Snapshot& snapshot);
    FreezeCore::Snapshot getFrozenSnapshot() const;
    bool isFrozen() const noexcept { return frozen.load (std::memory_order_acquire); }
    // The weather played while frozen, read lock-free.
    WeatherState getFrozenWeather() const noexcept { return frozenWeather.load(); }

    // The ten intensities of the last block, in Meters::kMeterNames order.
    float getMeter (int index) const noexcept { return meters[(size_t) index].load (std::memory_order_relaxed); }
    // How many blocks have stepped the weather crossfade (and so written the
    // meters); it wraps. The editor tells from it whether audio runs.
    juce::uint32 getBlocksProcessed() const noexcept { return blocksProcessed.load (std::memory_order_relaxed); }

    WeatherService& getService() noexcept { return *service; }

    // The ten elements' depths as the parameters hold them now (1 = 100 %),
    // read lock-free.
    ElementDepths getDepths() const noexcept;

    static constexpr const char* kInfluenceId = "influence";
    static constexpr const char* kMixId = "mix";

    juce::AudioProcessorValueTreeState apvts;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    WeatherState currentWeatherSource() const noexcept;

    std::array<std::atomic<float>, ModTargets::numMeters> meters {};
    std::atomic<juce::uint32> blocksProcessed { 0 };
    std::atomic<bool> frozen { false };
    AtomicWeather frozenWeather;
    juce::CriticalSection snapshotLock;
    FreezeCore::Snapshot frozenSnapshot;
    juce::SharedResourcePointer<WeatherService> service;

    WeatherCrossfade crossfade;
    double sampleRate = 44100.0;

    std::atomic<float>* influenceParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::array<std::atomic<float>*, ElementDepths::count> depthParams {};

    WeatherChain chain;
    // Each sub-block's input as it came, for the mix; sized in prepareToPlay.
    juce::AudioBuffer<float> dryBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StratolumeAudioProcessor)
};
