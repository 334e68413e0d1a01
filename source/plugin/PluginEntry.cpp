#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

// The one place the processor meets its editor. The processor sits below the
// editor, which shows it, so the window is created here, above both.
juce::AudioProcessorEditor* StratolumeAudioProcessor::createEditor()
{
    return new StratolumeAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new StratolumeAudioProcessor();
}
