/*
 * Builds the settings card, turns its controls into requests to the processor and the weather
 * service, and shows what came of them. A request stores its action and ticket in pending, from
 * which the feedback line is derived again for each Info handed in. Freeze and audition choices go
 * to the processor first, and showFreezeState then reads its state back into the switch, the menu
 * and the hint. Set also arms a deadline within which one menu of matching places may open by
 * itself. Texts are filled in by applyLanguage and positions by resized.
 */
#include "editor/panels/SettingsPanel.h"

#include "editor/panels/Audition.h"
#include "editor/panels/EditorPoll.h"
#include "editor/panels/SettingsLayout.h"
#include "editor/text/L10n.h"
#include "editor/widgets/Gui.h"
#include "editor/widgets/LumLookAndFeel.h"
#include "editor/widgets/OpaqueCard.h"
#include "processor/PluginProcessor.h"

namespace
{
    // How long after Set a list of matching places may still open its menu; a list that arrives
    // later does not interrupt the user.
    constexpr juce::uint32 kChoiceWindowMs = 30000;
    // Shared by the field and the hint painted over it, so that both have the same text height.
    constexpr float kCityFontHeight = Gui::kTextHeight;

    void setLabel (juce::Label& label, Str id, const juce::Font& font)
    {
        label.setFont (font);
        label.setText (L10n::tr (id), juce::dontSendNotification);
    }
}

SettingsPanel::SettingsPanel (StratolumeAudioProcessor& p)
    : processor (&p)
{
    initRow (influenceRow, StratolumeAudioProcessor::kInfluenceId, " %");
    initRow (mixRow, StratolumeAudioProcessor::kMixId, " %");

    freezeLabel.setColour (juce::Label::textColourId, Gui::textDim);
    // At full textDim: at 70 % it fell below 4.5:1 on the panel.
    freezeHint.setColour (juce::Label::textColourId, Gui::textDim);
    freezeSwitch.onClick = [this] { freezeClicked(); };
    addAndMakeVisible (freezeLabel);
    addAndMakeVisible (freezeHint);
    addAndMakeVisible (freezeSwitch);
    auditionControl.onChoose = [this] (int item) { auditionChosen (item); };
    addAndMakeVisible (auditionControl);

    locationLabel.setColour (juce::Label::textColourId, Gui::accent);
    addAndMakeVisible (locationLabel);

    placeLabel.setFont (Gui::font (Gui::kTextHeight));
    placeLabel.setColour (juce::Label::textColourId, Gui::textDim);
    placeLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (placeLabel);

    cityEditor.onReturnKey = [this] { applyCity(); };
    // The field takes Escape for itself; it closes the panel as anywhere else.
    cityEditor.onEscapeKey = [this] { if (onClose) onClose(); };
    cityEditor.setFont (Gui::font (kCityFontHeight));
    // The hint is painted by the panel, not by the field, so the panel has to repaint this area
    // when the field becomes empty or stops being so.
    cityEditor.onTextChange = [this] { repaint (cityEditor.getBounds()); };
    Lum::FocusCue::watchKeys (cityEditor);
    addAndMakeVisible (cityEditor);

    setButton.getProperties().set (Lum::kPrimaryProperty, true);
    setButton.setColour (juce::TextButton::textColourOffId, Gui::ink);
    setButton.onClick = [this] { applyCity(); };
    autoButton.onClick = [this] {
        // The ticket returned by the request replaces the one before it, so the feedback line
        // follows only the latest request. Updating it at once shows the progress text without
        // waiting for the next poll.
        pending = { SettingsFeedback::Action::autoIp, service().requestAutoLocation(), {} };
        cityEditor.clear();
        updateFeedback (service().getInfo());
    };
    refreshButton.onClick = [this] {
        pending = { SettingsFeedback::Action::refresh, service().requestRefresh(), {} };
        updateFeedback (service().getInfo());
    };
    addAndMakeVisible (setButton);
    addAndMakeVisible (autoButton);
    addAndMakeVisible (refreshButton);

    feedbackLabel.setColour (juce::Label::textColourId, Gui::textMain);
    feedbackLabel.setJustificationType (juce::Justification::centredLeft);
    feedbackLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (feedbackLabel);

    languageLabel.setColour (juce::Label::textColourId, Gui::accent);
    addAndMakeVisible (languageLabel);

    languageControl.onChange = [this] (int index) { languageChosen (index); };
    addAndMakeVisible (languageControl);

    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);

    depthsButton.onClick = [this] {
        if (onOpenDepths)
            onOpenDepths();
    };
    addAndMakeVisible (depthsButton);

    // These come last because they write to the controls set up above and read the service and the
    // processor.
    applyLanguage();
    showFreezeState();
}

SettingsPanel::~SettingsPanel() = default;

// The processor is used without a check, so it must outlive every use of the panel that reaches
// the service.
WeatherService& SettingsPanel::service()
{
    return processor->getService();
}

void SettingsPanel::initRow (SliderRow& row, const char* parameterId, const juce::String& suffix)
{
    row.label.setColour (juce::Label::textColourId, Gui::textDim);
    row.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    row.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 64, 20);
    row.slider.setTextValueSuffix (suffix);
    row.slider.setTextBoxIsEditable (false);
    row.slider.setWantsKeyboardFocus (true);
    addAndMakeVisible (row.label);
    addAndMakeVisible (row.slider);
    // The attachment ties the slider to the parameter in both directions. It must be destroyed
    // before the slider, because it removes itself from the slider's listeners.
    row.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor->apvts, parameterId,
                                                                                             row.slider);
}

// Sets every translated text and its font again, so it can be called whenever the language
// changes. The visible labels come first, because the titles for screen readers further down are
// copied from them.
void SettingsPanel::applyLanguage()
{
    setLabel (influenceRow.label, Str::WeatherInfluence, Gui::font (Gui::kTextHeight));
    setLabel (mixRow.label, Str::Mix, Gui::font (Gui::kTextHeight));
    setLabel (freezeLabel, Str::FreezeWeather, Gui::font (Gui::kTextHeight));
    freezeHint.setFont (Gui::font (Gui::kTextHeight));
    freezeHint.setMinimumHorizontalScale (1.0f);
    // Two lines below the switch and the audition menu: the label's usual
    // top and bottom border would leave room for only one.
    freezeHint.setBorderSize ({ 0, 5, 0, 5 });
    applyFreezeHint();
    auditionControl.applyLanguage();
    setLabel (locationLabel, Str::Location, Gui::font (Gui::kTextHeight, true));
    placeLabel.setFont (Gui::font (Gui::kTextHeight));
    feedbackLabel.setFont (Gui::font (Gui::kTextHeight));
    // Set directly rather than through updateFeedback, so that a mere change of language is not
    // announced as news.
    feedbackLabel.setText (SettingsFeedback::textFor (pending, service().getInfo()), juce::dontSendNotification);

    cityEditor.setFont (Gui::font (kCityFontHeight));
    applyCityIndent();

    setButton.setButtonText (L10n::tr (Str::Set));
    autoButton.setButtonText (L10n::tr (Str::AutoIp));
    refreshButton.setButtonText (L10n::tr (Str::Refresh));
    depthsButton.setButtonText (L10n::tr (Str::Depths));

    setLabel (languageLabel, Str::Language, Gui::font (Gui::kTextHeight, true));

    // The position in this list is the language setting itself: 0 automatic, 1 English, 2
    // Japanese. languageChosen limits its index to the same range, so a new entry needs both
    // changed.
    languageControl.items = { L10n::tr (Str::Auto), "English", juce::String::fromUTF8 ("日本語") };
    languageControl.repaint();
    const int setting = L10n::setting.load();
    if (languageControl.selected != setting)
    {
        languageControl.selected = setting;
        languageControl.repaint();
    }

    // What screen readers announce for the controls without a visible caption
    // of their own.
    influenceRow.slider.setTitle (influenceRow.label.getText());
    mixRow.slider.setTitle (mixRow.label.getText());
    freezeSwitch.setTitle (freezeLabel.getText());
    // applyFreezeHint sets the description only when the hint's text changes, so it is set here in
    // any case.
    freezeSwitch.setDescription (L10n::withoutBreakMarks (freezeHint.getText()));
    feedbackLabel.setTitle (L10n::tr (Str::Location));
    cityEditor.setTitle (L10n::tr (Str::CityHint));
    languageControl.setTitle (languageLabel.getText());
    closeButton.setTitle (L10n::tr (Str::Close));

    repaint();
}

// The indent depends on both the field's height and its font, so this runs after a resize and
// after a change of language. Before the first layout the height is 0 and the result is limited to
// 0. The indents are touched only when the value differs from the last one applied.
void SettingsPanel::applyCityIndent()
{
    const auto border = cityEditor.getBorder();
    const int t = SettingsLayout::cityTopIndent (cityEditor.getHeight(), border.getTop(), border.getBottom(),
                                                 cityEditor.getFont().getHeight());
    if (t != cityTopIndent)
    {
        cityTopIndent = t;
        cityEditor.setIndents (10, t);
    }
}

void SettingsPanel::resized()
{
    const auto b = SettingsLayout::compute (getWidth(), getHeight());
    closeButton.setBounds (b.closeButton);
    depthsButton.setBounds (b.depthsButton);
    influenceRow.label.setBounds (b.influenceLabel);
    influenceRow.slider.setBounds (b.influenceSlider);
    mixRow.label.setBounds (b.mixLabel);
    mixRow.slider.setBounds (b.mixSlider);
    freezeLabel.setBounds (b.freezeLabel);
    freezeSwitch.setBounds (b.freezeSwitch);
    freezeHint.setBounds (b.freezeHint);
    auditionControl.setBounds (b.auditionControl);
    locationLabel.setBounds (b.locationLabel);
    placeLabel.setBounds (b.placeLabel);
    refreshButton.setBounds (b.refreshButton);
    autoButton.setBounds (b.autoButton);
    setButton.setBounds (b.setButton);
    cityEditor.setBounds (b.cityEditor);
    // Must follow the field's setBounds, since the indent is worked out from the new height.
    applyCityIndent();
    feedbackLabel.setBounds (b.feedback);
    languageLabel.setBounds (b.languageLabel);
    languageControl.setBounds (b.languageControl);
}

bool SettingsPanel::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (onClose)
            onClose();
        // Escape counts as handled even without an onClose, so it does not travel on to the
        // parent.
        return true;
    }
    return false;
}

// The label's own text serves as the memory of what was last shown: an unchanged line returns
// early, so repeated calls do not announce it again. A new line is spoken only if it is not empty
// and the panel is showing.
void SettingsPanel::updateFeedback (const WeatherService::Info& info)
{
    const auto text = SettingsFeedback::textFor (pending, info);
    if (text == feedbackLabel.getText())
        return;

    feedbackLabel.setText (text, juce::dontSendNotification);
    if (text.isNotEmpty() && isShowing())
        juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::medium);
}

// The arguments decide only whether the switch is usable and whether a refusal is over; the frozen
// state displayed is read from the processor by the other overload.
void SettingsPanel::showFreezeState (bool frozen, bool enabled, bool hasRealWeather)
{
    freezeSwitch.setEnabled (enabled);
    // The refusal stands until there is real weather to freeze.
    if (frozen || hasRealWeather)
        freezeRefused = false;
    showFreezeState();
}

// One hint is chosen by rank: a refusal first, then an audition, then the switch's on or off text.
// The menu and the switch must already show the current state, because the choice is read from
// them.
void SettingsPanel::applyFreezeHint()
{
    const bool auditioning = auditionControl.getShownItem() > Audition::kLive;
    const auto id = freezeRefused ? Str::FreezeRefusedFallback
                                  : (auditioning ? Str::FreezeHintAudition
                                                 : (freezeSwitch.getToggleState() ? Str::FreezeHintOn : Str::FreezeHint));
    // On two lines: broken between phrases only.
    const auto text = L10n::phrased (id);
    // The colour may be skipped along with the text, since the accent colour belongs to the
    // refusal's text alone.
    if (text == freezeHint.getText())
        return;

    freezeHint.setText (text, juce::dontSendNotification);
    freezeHint.setColour (juce::Label::textColourId, freezeRefused ? Gui::accent : Gui::textDim);
    freezeSwitch.setDescription (L10n::withoutBreakMarks (text));
}

void SettingsPanel::parentHierarchyChanged()
{
    Lum::followParentOpacity (*this);
}

void SettingsPanel::paint (juce::Graphics& g)
{
    Lum::paintCard (*this, g);

    g.setFont (Gui::font (Gui::kTitleHeight, true));
    g.setColour (Gui::textMain);
    g.drawText (L10n::tr (Str::Settings), SettingsLayout::compute (getWidth(), getHeight()).title, juce::Justification::centredLeft, false);

    g.setFont (Gui::font (Gui::kTextHeight));
    g.setColour (Gui::textDim);
    g.drawText ("V1.0.1", SettingsLayout::versionArea (getWidth(), getHeight()), juce::Justification::centredRight, false);
}

// Child components are drawn over their parent's paint, so the hint has to be drawn here to appear
// on top of the empty field.
void SettingsPanel::paintOverChildren (juce::Graphics& g)
{
    if (! cityEditor.isEmpty())
        return;

    g.setColour (Gui::textDim);
    g.setFont (Gui::font (kCityFontHeight));
    g.drawText (L10n::tr (Str::CityHint), SettingsLayout::hintArea (cityEditor.getBounds(), cityEditor.getBorder().getLeft()),
                juce::Justification::centredLeft, true);
}

void SettingsPanel::applyCity()
{
    // A field of blanks counts as empty: no request is made, and the pending one and its feedback
    // stay as they are.
    const auto text = cityEditor.getText().trim();
    if (text.isEmpty())
        return;

    // Set at a counter of 1000 ms, the deadline is 31000.
    choiceDeadline = juce::Time::getMillisecondCounter() + kChoiceWindowMs;
    pending = { SettingsFeedback::Action::setCity, service().requestCity (text), text };
    updateFeedback (service().getInfo());
}

// The switch's toggle state is taken as what the user wants and the processor's state as what is
// in force. When both are already frozen, the installed snapshot is left alone.
void SettingsPanel::freezeClicked()
{
    if (! freezeSwitch.getToggleState())
    {
        // A default snapshot is not valid, and applying it releases the freeze.
        processor->applyFrozen (FreezeCore::Snapshot {});
    }
    else if (! processor->isFrozen())
    {
        auto& s = service();
        const auto info = s.getInfo();
        WeatherState published;
        const bool valid = s.readWeather (published);
        // A failed read is passed on as a null pointer, so that the empty WeatherState is not
        // taken for published weather.
        const auto snapshot = EditorPoll::snapshotFor (info, valid ? &published : nullptr, EditorPoll::nowMs());
        if (snapshot.valid)
            processor->applyFrozen (snapshot);
        else if (info.status == WeatherService::offline)
        {
            // Only the made-up fallback is shown; freezing it would keep it in
            // the project as if it were the weather. Say why nothing happened.
            freezeRefused = true;
            juce::AccessibilityHandler::postAnnouncement (L10n::tr (Str::FreezeRefusedFallback),
                                                          juce::AccessibilityHandler::AnnouncementPriority::high);
        }
    }

    // Also puts the switch back to off when no snapshot was installed, as the processor is still
    // not frozen.
    showFreezeState();
}

void SettingsPanel::auditionChosen (int item)
{
    Audition::apply (*processor, item, EditorPoll::nowMs());
    showFreezeState();
}

// The processor's state is the one source for the switch, the menu and the hint. The switch is set
// without a notification, so that showing the state is not taken for a click, and the hint comes
// last because it reads the other two.
void SettingsPanel::showFreezeState()
{
    const bool frozen = processor->isFrozen();
    freezeSwitch.setToggleState (frozen, juce::dontSendNotification);
    auditionControl.showItem (Audition::itemFor (frozen, processor->getFrozenSnapshot()));
    applyFreezeHint();
}

void SettingsPanel::languageChosen (int index)
{
    // Limited before it is stored, so the texts and the service get the same valid setting.
    index = juce::jlimit (0, 2, index);
    L10n::setSetting (index);
    service().setLanguage (index);
}

// A menu opens for a list that is not empty, has not been shown before and arrives in time after
// Set. The signed distance also holds across the wrap: armed at 4294967290, the deadline wraps to
// 29994; at 4294967295 the distance is 29995, still in time, and at 29995 it is -1, too late.
bool SettingsPanel::shouldPopUpChoices (const WeatherService::Info& info, int lastGeneration,
                                        juce::uint32 deadline, juce::uint32 now)
{
    if (info.searchState != WeatherService::searchChoose || info.choiceLabels.empty()
        || info.choiceGeneration == lastGeneration)
        return false;
    // 0 means this panel's Set did not arm it. The counter wraps every 49.7
    // days, so the deadline is compared by the signed distance to it.
    return deadline != 0 && (juce::int32) (deadline - now) >= 0;
}

// The menu answers later, when the panel may be gone, so the handler holds a SafePointer and does
// nothing once it is null.
std::function<void (int)> SettingsPanel::choiceAnswerHandler (juce::Component::SafePointer<SettingsPanel> panel)
{
    return [panel] (int id) {
        auto* p = panel.getComponent();
        if (p == nullptr)
            return;
        // Item ids start at 1 because the menu reports 0 when it is closed without a choice; id 3
        // is therefore candidate 2.
        if (id > 0)
        {
            // The typed query is carried over, as the feedback shows it until the service has a
            // final name for the picked place.
            const auto query = p->pending.query;
            p->pending = { SettingsFeedback::Action::pickCity, p->service().chooseCandidate (id - 1), query };
        }
        else
        {
            p->service().dismissChoices();
            // With no action pending, the "pick one" line goes away.
            p->pending = {};
        }
        p->updateFeedback (p->service().getInfo());
    };
}

void SettingsPanel::showChoicesIfNeeded (const WeatherService::Info& info)
{
    if (! shouldPopUpChoices (info, lastChoiceGeneration, choiceDeadline, juce::Time::getMillisecondCounter()))
        return;

    // Both are recorded before the menu opens, so that the next call does not open a second one
    // for the same list. Clearing the deadline means that a later list needs another Set.
    lastChoiceGeneration = info.choiceGeneration;
    choiceDeadline = 0;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader (L10n::format (Str::PickOne, info.searchText));
    for (size_t i = 0; i < info.choiceLabels.size(); ++i)
        menu.addItem ((int) i + 1, info.choiceLabels[i], true, false);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&cityEditor),
                        choiceAnswerHandler (juce::Component::SafePointer<SettingsPanel> (this)));
}
