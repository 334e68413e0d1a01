#pragma once

#include "editor/widgets/LumWidgets.h"
#include "weather/ElementDepths.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class StratolumeAudioProcessor;

// The editor's page of the ten elements' depths (how strongly each part of
// the weather acts), opened from the settings panel. Each slider is attached
// to its parameter; the page keeps no setting of its own.
class DepthsPanel : public juce::Component
{
public:
    explicit DepthsPanel (StratolumeAudioProcessor& processor);
    ~DepthsPanel() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    // Escape closes the page, from any of its controls.
    bool keyPressed (const juce::KeyPress&) override;

    // Re-applies every text and font.
    void applyLanguage();

    // Every depth back to 100 %, as one gesture per parameter for the host.
    void resetAll();

    struct Row
    {
        juce::Label label;
        Lum::Slider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    std::function<void()> onClose;

    // Children, public for the editor and the tests.
    std::array<Row, ElementDepths::count> rows;
    juce::Label hintLabel;
    Lum::PushButton resetButton;
    Lum::IconButton closeButton { Lum::IconButton::close };

private:
    StratolumeAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DepthsPanel)
};
