/*
 * Builds the editor window, switches between its settings and depths pages, and copies the state
 * of the processor and the weather service into the widgets. Children live in a content component
 * laid out at one fixed design size and scaled to the window. Data flows one way, in refreshAt: it
 * settles the language, picks frozen or live weather, feeds the meters, then names the place and
 * updates the settings panel. Two sources drive that poll, the weather panel's ticks and the
 * editor's own timer, and lastPollMs keeps the ticks from polling too often. Which page is open is
 * recorded only in the panels' visibility.
 */
#include "editor/PluginEditor.h"

#include "editor/EditorLayout.h"
#include "editor/panels/Audition.h"
#include "editor/panels/EditorPoll.h"
#include "editor/text/L10n.h"
#include "editor/widgets/Gui.h"
#include "processor/PluginProcessor.h"

void StratolumeAudioProcessorEditor::Content::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient::vertical (Gui::bgTop, 0.0f, Gui::ink, (float) getHeight()));
    // Fills every pixel with the gradient, as the constructor's setOpaque (true) requires: JUCE
    // paints nothing behind an opaque component.
    g.fillAll();
}

void StratolumeAudioProcessorEditor::Caption::paint (juce::Graphics& g)
{
    g.setFont (textFont());
    g.setColour (Gui::textDim);
    g.drawText ("Stratolume", getLocalBounds(), juce::Justification::centredRight, false);
}

juce::Font StratolumeAudioProcessorEditor::Caption::textFont()
{
    return Gui::font (Gui::kTextHeight, true);
}

std::unique_ptr<juce::AccessibilityHandler> StratolumeAudioProcessorEditor::Caption::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

//==============================================================================
StratolumeAudioProcessorEditor::StratolumeAudioProcessorEditor (StratolumeAudioProcessor& p)
    : juce::AudioProcessorEditor (&p),
      processorRef (p),
      settingsPanel (p),
      depthsPanel (p)
{
    appliedGeneration = -1;
    processorRef.getService().ensureStarted();

    setLookAndFeel (&lookAndFeel);
    // Focus rings hide after a mouse press anywhere in the window.
    Lum::FocusCue::watchMouse (*this);

    // The content fills itself completely, so nothing behind it is painted
    // and the weather panel may repaint its corners from it.
    content.setOpaque (true);
    addAndMakeVisible (content);
    content.addAndMakeVisible (weatherPanel);
    // The poll below brings every change the panel shows: a still sky then
    // needs no ticks of its own.
    weatherPanel.setWatchedByOwner (true);
    weatherPanel.onPlaceClick = [this] { openSettingsAtCity(); };
    content.addAndMakeVisible (depthMarks);
    settingsButton.onClick = [this] { toggleSettings(); };
    content.addAndMakeVisible (settingsButton);
    content.addAndMakeVisible (caption);
    content.addAndMakeVisible (footerLink);
    settingsPanel.onClose = [this] { closeSettings(); };
    // Added without being made visible, like the depths page below, so the window opens with both
    // pages hidden.
    content.addChildComponent (settingsPanel);
    settingsPanel.onOpenDepths = [this] { openDepths(); };
    depthsPanel.onClose = [this] { closeDepths(); };
    content.addChildComponent (depthsPanel);

    setResizable (true, true);
    setResizeLimits (EditorLayout::kMinWidth, EditorLayout::kMinHeight, EditorLayout::kMaxWidth, EditorLayout::kMaxHeight);
    // The fixed ratio lets resized() derive one scale from the width alone.
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio ((double) EditorLayout::kDesignWidth / (double) EditorLayout::kDesignHeight);
    setSize (EditorLayout::kDesignWidth, EditorLayout::kDesignHeight);

    // Taken before the texts are applied, so the refresh below applies them a second time only if
    // the generation has moved since.
    appliedGeneration = L10n::generation.load();
    applyLanguage();
    refresh();

    // While the sky moves, the poll rides on its ticks (every third, about
    // ten times a second) and the editor's own timer only watches, once a
    // second, that the ticks still come; while it is still, that timer
    // polls ten times a second.
    weatherPanel.onTick = [this] {
        // The 5 ms of slack accepts a tick that lands slightly early. At ten polls a second, a
        // third tick after 98 ms still polls instead of leaving it to the fourth.
        if (juce::Time::getMillisecondCounterHiRes() - lastPollMs >= kPollMs - 5)
            refresh();
        // Started only when the interval differs: startTimer restarts the countdown, so calling it
        // on every tick would keep the watch from ever firing.
        if (getTimerInterval() != kWatchMs)
            startTimer (kWatchMs);
    };
    weatherPanel.onTicksStopped = [this] { startTimer (kPollMs); };
    startTimer (kPollMs);
}

StratolumeAudioProcessorEditor::~StratolumeAudioProcessorEditor()
{
    stopTimer();
    // The look-and-feel is a member, so it is detached before the members are destroyed.
    setLookAndFeel (nullptr);
}

void StratolumeAudioProcessorEditor::toggleSettings()
{
    // With either page open, the button closes everything; it does not step back from depths to
    // settings.
    if (settingsPanel.isVisible() || depthsPanel.isVisible())
    {
        closeSettings();
        return;
    }
    settingsPanel.setVisible (true);
    settingsPanel.toFront (true);
}

void StratolumeAudioProcessorEditor::openDepths()
{
    // The page takes the settings panel's place, so Tab reaches only what
    // shows; from the keyboard, the focus goes on to the first depth.
    const bool fromKeyboard = settingsPanel.hasKeyboardFocus (true);
    // Hidden only after the focus test above, because hiding a component takes the keyboard focus
    // away from it.
    settingsPanel.setVisible (false);
    depthsPanel.setVisible (true);
    depthsPanel.toFront (true);
    if (fromKeyboard)
        depthsPanel.rows[0].slider.grabKeyboardFocus();
}

void StratolumeAudioProcessorEditor::closeDepths()
{
    // Without this guard, a call while the page is hidden would open the settings panel.
    if (! depthsPanel.isVisible())
        return;
    const bool focusWasInside = depthsPanel.hasKeyboardFocus (true);
    depthsPanel.setVisible (false);
    settingsPanel.setVisible (true);
    // Raised without taking the focus, which moves to the depths button only if it was inside the
    // page being closed.
    settingsPanel.toFront (false);
    if (focusWasInside && settingsPanel.depthsButton.isShowing())
        settingsPanel.depthsButton.grabKeyboardFocus();
}

void StratolumeAudioProcessorEditor::closeSettings()
{
    // Only a keyboard user's focus is handed back: a mouse click on the close
    // button leaves no focus ring behind on the settings button.
    const bool focusWasInside = settingsPanel.hasKeyboardFocus (true) || depthsPanel.hasKeyboardFocus (true);
    if (! settingsPanel.isVisible() && ! depthsPanel.isVisible())
        return;
    depthsPanel.setVisible (false);
    settingsPanel.setVisible (false);
    if (focusWasInside && settingsButton.isShowing())
        settingsButton.grabKeyboardFocus();
}

bool StratolumeAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape goes back one level at a time: depths to settings, then settings to closed. Anything
    // else returns false, so JUCE can offer the key elsewhere.
    if (key.isKeyCode (juce::KeyPress::escapeKey) && depthsPanel.isVisible())
    {
        closeDepths();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::escapeKey) && settingsPanel.isVisible())
    {
        closeSettings();
        return true;
    }
    return false;
}

std::unique_ptr<juce::ComponentTraverser> StratolumeAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<Lum::ReadingOrderTraverser>();
}

void StratolumeAudioProcessorEditor::openSettingsAtCity()
{
    // Only one of the two pages may show at a time. The panel must also be visible before its city
    // field can take the focus.
    depthsPanel.setVisible (false);
    settingsPanel.setVisible (true);
    settingsPanel.toFront (true);
    settingsPanel.cityEditor.grabKeyboardFocus();
}

void StratolumeAudioProcessorEditor::resized()
{
    // At a window width of 900 the scale is 1.5, so the 600 x 364 design covers 900 x 546. All
    // bounds below stay in design pixels.
    content.setTransform (juce::AffineTransform::scale (EditorLayout::scaleFor (getWidth())));
    content.setBounds (0, 0, EditorLayout::kDesignWidth, EditorLayout::kDesignHeight);
    weatherPanel.setBounds (EditorLayout::panelArea());
    settingsPanel.setBounds (EditorLayout::panelArea());
    depthsPanel.setBounds (EditorLayout::panelArea());
    const auto panel = EditorLayout::panelArea();
    // areaIn works relative to the weather panel, but the marks are its sibling in the content, so
    // the panel's position is added.
    depthMarks.setBounds (DepthMarks::areaIn (panel.getWidth(), panel.getHeight()) + panel.getPosition());
    layoutFooter();
}

void StratolumeAudioProcessorEditor::layoutFooter()
{
    settingsButton.setBounds (EditorLayout::settingsButton (settingsButton.getIdealWidth()));
    caption.setBounds (EditorLayout::caption());
    footerLink.setBounds (EditorLayout::footerLink());
}

void StratolumeAudioProcessorEditor::applyLanguage()
{
    lookAndFeel.applyFontName();
    settingsButton.label = L10n::tr (Str::Settings);
    settingsButton.repaint();
    settingsPanel.applyLanguage();
    depthsPanel.applyLanguage();
    depthMarks.applyLanguage();
    weatherPanel.applyLanguage();
    // Laid out again after the font and label have changed, since the button's ideal width is
    // asked for afresh there.
    layoutFooter();
    sendLookAndFeelChange();
    repaint();
}

void StratolumeAudioProcessorEditor::timerCallback()
{
    refresh();
    // A second way back to quick polling besides onTicksStopped, in case the ticks end without
    // that callback.
    if (getTimerInterval() == kWatchMs && ! weatherPanel.isTicking())
        startTimer (kPollMs);
}

void StratolumeAudioProcessorEditor::refresh()
{
    refreshAt (juce::Time::getMillisecondCounterHiRes());
}

void StratolumeAudioProcessorEditor::refreshAt (double nowMs)
{
    // Takes the real clock, not nowMs, because onTick compares it with the real clock.
    // EditorPicture::settle passes a stepped time that can run ahead, which would hold back later
    // polls; nowMs itself goes only to the meters.
    lastPollMs = juce::Time::getMillisecondCounterHiRes();
    auto& service = processorRef.getService();
    const auto info = service.getInfo();

    // The language stored in the settings is the service's to read and the
    // texts' to follow: applied when it is first known and when it changes.
    if (info.language != appliedServiceLanguage)
    {
        appliedServiceLanguage = info.language;
        // A negative language is remembered but not applied, so a later value of 0 or more still
        // counts as a change.
        if (info.language >= 0)
            L10n::setSetting (info.language);
    }

    // Read after setSetting, so a generation change it causes is applied in this same pass.
    const int generation = L10n::generation.load();
    if (generation != appliedGeneration)
    {
        appliedGeneration = generation;
        applyLanguage();
    }

    const bool frozen = processorRef.isFrozen();

    // Frozen weather takes precedence over live. After a failed read the state is reset to
    // defaults, so nothing the read may have left in it is shown.
    WeatherState shown;
    if (frozen)
        shown = processorRef.getFrozenWeather();
    else if (! service.readWeather (shown))
        shown = WeatherState {};
    shown.kind = limitKind (shown.kind);
    weatherPanel.weather = shown;

    // Arrival is flagged only on a step from 0 to another state, so the old value must be compared
    // before it is overwritten.
    const int newState = EditorPoll::dataStateFor (info, frozen);
    if (newState != 0 && weatherPanel.dataState == 0)
        weatherPanel.dataArrived = true;
    weatherPanel.dataState = newState;

    MeterSource::Reading reading;
    reading.blocksProcessed = processorRef.getBlocksProcessed();
    for (int i = 0; i < (int) reading.processorMeters.size(); ++i)
        reading.processorMeters[(size_t) i] = processorRef.getMeter (i);
    reading.weather = shown;
    // The parameter is in percent: 50 becomes 0.5.
    reading.influence = processorRef.apvts.getRawParameterValue (StratolumeAudioProcessor::kInfluenceId)->load() / 100.0f;
    reading.depths = processorRef.getDepths();
    reading.nowMs = nowMs;
    const auto meters = meterSource.update (reading);
    for (size_t i = 0; i < meters.size(); ++i)
        weatherPanel.meters[i] = EditorPoll::meterValue (meters[i]);

    // Rounded to whole percent, so 0.374 is shown as 37.
    std::array<float, ElementDepths::count> depths {};
    for (int i = 0; i < ElementDepths::count; ++i)
        depths[(size_t) i] = std::round (reading.depths[i] * 100.0f);
    depthMarks.show (depths);

    // Starts from the service's place; an audition's name replaces it, or else a frozen snapshot's
    // name if that is not empty.
    auto place = EditorPoll::placeFor (info);
    const auto snapshot = processorRef.getFrozenSnapshot();
    const int auditionItem = Audition::itemFor (frozen, snapshot);
    const bool audition = auditionItem > Audition::kLive;
    if (audition)
    {
        // Named in the language shown now, whatever it was when chosen.
        place.name = L10n::format (Str::AuditionName, Audition::itemText (auditionItem));
    }
    else if (frozen)
    {
        const auto snapshotName = juce::String::fromUTF8 (snapshot.name.c_str());
        if (snapshotName.isNotEmpty())
            place.name = snapshotName;
    }

    weatherPanel.placeName = place.name;
    weatherPanel.statusText = EditorPoll::statusLine (info, frozen, EditorPoll::nowMs(), audition);
    // Comes after all the panel's fields are written, so it sees one consistent state. As the
    // panel is watched by its owner, it relies on this poll to bring changes.
    weatherPanel.watchForChanges();

    settingsPanel.showFreezeState (frozen, EditorPoll::freezeSwitchEnabled (info, frozen), info.hasWeather);
    settingsPanel.updateFeedback (info);

    // The settings panel gets the service's own place name, not the audition or snapshot name
    // chosen above.
    const auto placeText = place.named ? info.placeName : juce::String();
    if (settingsPanel.placeLabel.getText() != placeText)
        settingsPanel.placeLabel.setText (placeText, juce::dontSendNotification);

    settingsPanel.showChoicesIfNeeded (info);
}
