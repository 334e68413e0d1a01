/*
 * A page of labelled sliders, each tied to a processor parameter by an attachment, so the
 * parameters hold the values and the sliders only mirror them. Element order links everything: the
 * same index picks the parameter, the name and the layout cell. The reset writes to the
 * parameters, and the sliders follow through their attachments. Closing is left to the owner
 * through onClose.
 */
#include "editor/panels/DepthsPanel.h"

#include "editor/panels/DepthNames.h"
#include "editor/panels/DepthsLayout.h"
#include "editor/text/L10n.h"
#include "editor/widgets/Gui.h"
#include "editor/widgets/OpaqueCard.h"
#include "processor/PluginProcessor.h"

DepthsPanel::DepthsPanel (StratolumeAudioProcessor& p)
    : processor (p)
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        row.label.setColour (juce::Label::textColourId, Gui::textDim);
        row.slider.setSliderStyle (juce::Slider::LinearHorizontal);
        row.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 56, 20);
        row.slider.setTextValueSuffix (" %");
        row.slider.setTextBoxIsEditable (false);
        row.slider.setWantsKeyboardFocus (true);
        // Arrows move a depth by 1 %, Page keys by 10 %, Home and End to 0 and 200 %.
        row.slider.setPageStep (10.0);
        // A double click returns the one slider to 100 %.
        row.slider.setDoubleClickReturnValue (true, Depths::kDefaultPercent);
        addAndMakeVisible (row.label);
        addAndMakeVisible (row.slider);
        // The attachment takes the slider's range and value from the parameter and then carries
        // changes both ways. Row declares it after the slider, so it is destroyed first, while the
        // slider it listens to still exists.
        row.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.apvts, Depths::kElements[i].parameterId, row.slider);
    }

    hintLabel.setColour (juce::Label::textColourId, Gui::textDim);
    // Keeps the hint's letters at full width; a Label would otherwise squeeze a long text to fit.
    hintLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (hintLabel);

    resetButton.onClick = [this] { resetAll(); };
    addAndMakeVisible (resetButton);

    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    applyLanguage();
}

DepthsPanel::~DepthsPanel() = default;

void DepthsPanel::applyLanguage()
{
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        row.label.setFont (Gui::font (Gui::kTextHeight));
        // Set before the slider's title below, which is built from this label's text.
        row.label.setText (L10n::tr (DepthNames::of ((int) i)), juce::dontSendNotification);
        // What screen readers announce: "Cold depth", as hosts name it.
        row.slider.setTitle (L10n::format (Str::DepthOf, row.label.getText()));
    }
    hintLabel.setFont (Gui::font (Gui::kTextHeight));
    hintLabel.setText (L10n::tr (Str::DepthsHint), juce::dontSendNotification);
    resetButton.setButtonText (L10n::tr (Str::ResetDepths));
    closeButton.setTitle (L10n::tr (Str::Close));
    setTitle (L10n::tr (Str::Depths));
    // The heading is drawn in paint and is not a child, so it needs a repaint to change language.
    repaint();
}

void DepthsPanel::resetAll()
{
    for (const auto& element : Depths::kElements)
    {
        auto* parameter = processor.apvts.getParameter (element.parameterId);
        // Hosts deal in values from 0 to 1, so the percentage is converted first; in a linear
        // range of 0 to 200, 100 % becomes 0.5.
        const float target = parameter->convertTo0to1 (Depths::kDefaultPercent);
        // A depth already at its default is skipped, so the host receives no gesture for a
        // parameter that does not move.
        if (parameter->getValue() == target)
            continue;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (target);
        parameter->endChangeGesture();
    }
}

void DepthsPanel::resized()
{
    // The title rectangle is not used here: paint asks the same function for it, which keeps
    // heading and children in step.
    const auto b = DepthsLayout::compute (getWidth(), getHeight());
    closeButton.setBounds (b.closeButton);
    hintLabel.setBounds (b.hint);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        rows[i].label.setBounds (b.labels[i]);
        rows[i].slider.setBounds (b.sliders[i]);
    }
    resetButton.setBounds (b.resetButton);
}

bool DepthsPanel::keyPressed (const juce::KeyPress& key)
{
    // Keys that a focused child does not use reach this method through the parent chain, so Escape
    // works from the sliders and buttons too.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (onClose)
            onClose();
        // Ends the key's journey here. Passed on, it would reach the editor, whose Escape closes
        // the settings altogether instead of returning to them.
        return true;
    }
    return false;
}

void DepthsPanel::parentHierarchyChanged()
{
    Lum::followParentOpacity (*this);
}

void DepthsPanel::paint (juce::Graphics& g)
{
    Lum::paintCard (*this, g);

    g.setFont (Gui::font (Gui::kTitleHeight, true));
    g.setColour (Gui::textMain);
    g.drawText (L10n::tr (Str::Depths), DepthsLayout::compute (getWidth(), getHeight()).title, juce::Justification::centredLeft, false);
}
