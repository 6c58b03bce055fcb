#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/MessageThreadPoller.h"
#include "processor/ParameterIds.h"
#include "ui/controls/AnimatedVortaneTextButton.h"
#include "ui/controls/BarButton.h"
#include "ui/controls/InteractiveSlider.h"
#include "ui/controls/OrvelBpmAttachment.h"
#include "ui/controls/VortaneButtonLAF.h"
#include "ui/controls/VortaneHorizontalDotLAF.h"
#include "ui/controls/VortaneKnobLAF.h"
#include "ui/controls/VortaneLookAndFeel.h"
#include "ui/controls/VortaneThumbLAF.h"
#include "ui/editor/InfoPanel.h"
#include "ui/editor/PanelDismissLayer.h"
#include "ui/editor/PanelToggleHitbox.h"
#include "ui/foundation/EmbeddedPictureDecode.h"
#include "ui/foundation/EphemeralOverlay.h"
#include "ui/foundation/JoinedUnderlay.h"
#include "ui/foundation/SoftenBackgroundLayer.h"
#include "ui/foundation/ZavAaxAutomationEditor.h"
#include "ui/foundation/ZavUiShortcuts.h"
#include "ui/foundation/ZavUiTicker.h"
#include "ui/presets/PresetListModel.h"
#include "ui/presets/PresetListScanner.h"

class VortaneAudioProcessor;
class PresetLibrary;

namespace ZavDialog
{
class EmbeddedDialogHost;
}

/** The plug-in window's content, 848 x 640: the header bar, the floating panels, every
    control of both voices and of the global section, the overlays, and the dialogs,
    callouts and menus it hosts while they are open.

    Its source is split by concern: construction (VortaneAudioProcessorEditor.cpp), header
    and panels (...Header), layout (...Layout, resized only), control surface (...Surface),
    slider text forms and drag flags (...SliderText), rate binding (...Rate), overlay stack
    (...Overlays), refresh (...Refresh), buttons (...Buttons), keyboard (...Keyboard), slot
    menu (...SlotMenu), waveform picker (...WaveformPicker), teardown (...Teardown), preset
    list, stepping and loading (...Presets), preset callout (...Callout), saving
    (...SavePreset) and deleting (...DeletePreset).

    Everything runs on the message thread except parameterChanged, which only stores flags,
    and dismissStateContextMenu / dismissPresetCallout, which post themselves to it. */
class VortaneAudioProcessorEditor : public zavAaxAutomation::Editor,
                                    public juce::ComponentListener,
                                    public juce::Button::Listener,
                                    public juce::ChangeListener,
                                    public juce::AudioProcessorValueTreeState::Listener,
                                    public juce::AsyncUpdater,
                                    public ZavUiTicker::Client
{
public:
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    explicit VortaneAudioProcessorEditor (VortaneAudioProcessor&);
    ~VortaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void handleCommandMessage (int commandId) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void buttonClicked (juce::Button*) override;
    void handleAsyncUpdate() override;
    void componentVisibilityChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    //==============================================================================
    // Dialog hosts.

    /** Takes the host over (the pointer is emptied), puts it over the whole editor and
        gives it the keyboard focus. An empty pointer does nothing. */
    void adoptDialogHost (std::unique_ptr<juce::Component>& host);

    /** Removes and deletes an adopted host; anything else does nothing. */
    void releaseDialogHost (ZavDialog::EmbeddedDialogHost* host);

    //==============================================================================
    // Header and panels.
    void toggleLinksPanel();
    void onInfoToggleClicked();

    // Control surface.
    void styleToggleTextButton (AnimatedVortaneTextButton&, bool clickToggles);
    void setupHorizontalSlider (InteractiveSlider&, bool percent);
    void setupVerticalSlider (InteractiveSlider&, bool percent);
    void setupRotaryKnob (InteractiveSlider&, juce::LookAndFeel*);
    void addCaptionLabel (juce::Label&, const juce::String& text, juce::Justification);
    void installSliderTextFunctions();

    // Slider text forms.
    void setMillisecondsText (InteractiveSlider&);
    void setUnitPercentText (InteractiveSlider&);
    void setBipolarPercentText (InteractiveSlider&);
    void setOneDecimalText (InteractiveSlider&);
    void setTwoDecimalText (InteractiveSlider&);
    void setScaledPercentText (InteractiveSlider&, double scale, double minimum, double maximum);
    void installDragFlagCallbacks();

    // Rate binding.
    void refreshRateSliderAttachment (int voice);

    // Refresh.
    void refreshPresetDisplay();
    void refreshLockButton();
    void refreshVintageButton (int on);
    void refreshSafeLimiterButton (int mode);
    void refreshShortcutsButton();
    void refreshWidthEnablement();
    void clearMenuHoverLocks();

    /** Every tick of the shared clock: the processor's mono flag, which nothing announces. */
    void tick() override;

    // Buttons.
    void highlightStateButton (int slot);

    // Overlay stack and menus.
    void refreshOverlayStack();
    void dismissStateContextMenu();
    void resetPresetBarHover();
    void applySvTptButtonLook();

    // Slot menu, waveform picker and preset browser.
    void showStateContextMenuForSlot (int slot, BarButton& anchor);
    void showWaveformMenu (AnimatedVortaneTextButton& button, const juce::String& parameterID);
    void refreshPresetList();
    void showPresetListing (PresetListing listing);
    std::vector<juce::String> buildPresetNavigationOrder();
    void togglePresetCallout();
    void showPresetCalloutMenu();
    void dismissPresetCallout();
    void loadPresetByName (const juce::String& path);
    bool tryLoadPreset (const juce::String& path);
    void forgetPreset (const juce::String& path);
    void stepPreset (int direction);
    void doSavePreset();
    void savePresetWithName (const juce::String& name);
    void confirmAndDeleteCurrent();

    // Teardown.
    void releaseAttachments();

    //==============================================================================
    // Bookkeeping and links. The background picture decodes first, beside the fonts that
    // the members after it load.
    nalvex::ui::EmbeddedPictureDecode backgroundDecode;
    nalvex::rt::MessageThreadPoller rtAsync;
    std::vector<std::unique_ptr<juce::Component>> dialogHosts;
    std::atomic<int> openDialogCount { 0 };
    juce::Component::SafePointer<juce::Component> topDialog;
    PresetLibrary* presetLibrary = nullptr;
    std::vector<PresetEntry> presetCache;
    std::vector<juce::String> presetOrder;      // the browsing order of presetCache
    bool presetCacheValid = false;
    std::unique_ptr<PresetListScanner> presetListScanner;
    std::map<juce::String, bool> sectionExpansion;
    juce::uint32 calloutReopenTime = 0;
    juce::Component::SafePointer<juce::CallOutBox> presetCalloutBox;
    juce::Component::SafePointer<juce::CallOutBox> stateMenuBox;

    /** The open waveform picker's box, held only so that teardown can close it. */
    juce::Component::SafePointer<juce::CallOutBox> waveformMenuBox;
    std::unique_ptr<juce::LookAndFeel> calloutLookAndFeel;
    std::atomic<bool> isClosing { false };
    VortaneAudioProcessor& processorRef;

    juce::Image backgroundImage;
    juce::Image softBackgroundImage;
    juce::Image thumbAzzurroImage40;
    juce::Image thumbSkyImage40;

    std::unique_ptr<SoftenBackgroundLayer> backgroundLayer;
    zavUiShortcuts::Subscription shortcutSubscription;
    std::atomic<bool> bypassState { false };
    std::atomic<bool> bypassPending { false };
    int lastChangeCount = -1;

    // Header bar.
    BarButton prevPresetButton;
    BarButton nextPresetButton;
    BarButton presetDisplayButton;
    BarButton slotAButton;
    BarButton slotBButton;
    BarButton infoToggleButton;
    BarButton bypassButton;

    // Info and developer panels.
    InfoPanel infoPanel;
    InfoPanel devPanel;
    BarButton lockButton;
    BarButton randomiseButton;
    BarButton vintageButton;
    BarButton safeLimiterButton;
    BarButton devOneButton;
    BarButton devTwoButton;
    BarButton svTptButton;
    BarButton manualButton;
    BarButton websiteButton;
    BarButton shortcutsButton;
    juce::Label versionLabel;
    juce::ComponentAnimator panelAnimator;
    std::unique_ptr<HitboxLookAndFeel> hitboxLookAndFeel;

    // Links panel.
    PanelDismissLayer linksPanelDismissLayer;
    InfoPanel linksPanel;
    PanelToggleHitbox linksPanelHitbox;

    // Parameter bindings. VINTAGE, SAFE and the waveform buttons have none: their clicks
    // write the parameter and the refresh routines show it.
    std::unique_ptr<ButtonAttachment> bypassAttachment;
    std::unique_ptr<ButtonAttachment> powerOneAttachment, phaseOneAttachment, timeOneAttachment, orvelOneAttachment;
    std::unique_ptr<ButtonAttachment> powerTwoAttachment, phaseTwoAttachment, timeTwoAttachment, orvelTwoAttachment;
    std::unique_ptr<SliderAttachment> depthOneAttachment, detuneOneAttachment, reactOneAttachment, spaceOneAttachment,
                                      swirlOneAttachment, panOneAttachment, levelOneAttachment;
    std::unique_ptr<SliderAttachment> depthTwoAttachment, detuneTwoAttachment, reactTwoAttachment, spaceTwoAttachment,
                                      swirlTwoAttachment, panTwoAttachment, levelTwoAttachment;
    std::unique_ptr<SliderAttachment> levelAttachment, mixAttachment, depthAttachment, tiltAttachment,
                                      satAttachment, widthAttachment, hpfAttachment, lpfAttachment;
    std::array<std::unique_ptr<SliderAttachment>, 2> rateHzAttachment;
    std::array<std::unique_ptr<OrvelBpmAttachment>, 2> rateBpmAttachment;
    std::array<juce::String, 2> rateBoundParameterID;

    /** A voice whose rate slider was held when its tempo switch changed; re-bound on release. */
    std::array<bool, 2> rateRebindPending { false, false };

    VortaneButtonLAF buttonLookAndFeel;

    // Voice sliders.
    InteractiveSlider rateOneSlider, depthOneSlider, detuneOneSlider, reactOneSlider, spaceOneSlider, swirlOneSlider;
    InteractiveSlider rateTwoSlider, depthTwoSlider, detuneTwoSlider, reactTwoSlider, spaceTwoSlider, swirlTwoSlider;

    // Knobs and faders.
    InteractiveSlider panOneKnob, levelOneKnob, panTwoKnob, levelTwoKnob;
    InteractiveSlider levelKnob, mixKnob, depthKnob, tiltKnob, hpfKnob, lpfKnob;
    InteractiveSlider satFader, widthFader;

    // Voice toggles, named after their parameters.
    AnimatedVortaneTextButton powerOneButton, phaseOneButton, timeOneButton, waveformOneButton, orvelOneButton;
    AnimatedVortaneTextButton powerTwoButton, phaseTwoButton, timeTwoButton, waveformTwoButton, orvelTwoButton;

    // Captions.
    juce::Label rateOneCaption, depthOneCaption, detuneOneCaption, reactOneCaption, spaceOneCaption, swirlOneCaption;
    juce::Label rateTwoCaption, depthTwoCaption, detuneTwoCaption, reactTwoCaption, spaceTwoCaption, swirlTwoCaption;
    juce::Label panOneCaption, levelOneCaption, panTwoCaption, levelTwoCaption;
    juce::Label levelCaption, mixCaption, depthCaption, tiltCaption;
    juce::Label satCaption, widthCaption;

    // Image looks, made in this order during construction.
    std::unique_ptr<VortaneThumbLAF> thumbAzzurro40LookAndFeel;
    std::unique_ptr<VortaneHorizontalDotLAF> dotAzzurroLookAndFeel;
    std::unique_ptr<VortaneHorizontalDotLAF> dotSkyLookAndFeel;
    std::unique_ptr<VortaneKnobLAF> knobBlueLookAndFeel;
    std::unique_ptr<VortaneKnobLAF> knobAzzurroLookAndFeel;
    std::unique_ptr<VortaneKnobLAF> knobSkyLookAndFeel;

    bool devPanelVisible = false;
    VortaneLookAndFeel editorLookAndFeel;

    EphemeralOverlay bypassDimOverlay;
    EphemeralOverlay presetFlashOverlay;
    EphemeralOverlay clickFlashOverlay;
    EphemeralOverlay widthMonoOverlay;
    bool shownMonoState = false;
    bool shownBypassState = false;

    zavRescale::JoinedUnderlay headerUnderlay;

    //==============================================================================
    static constexpr int designWidth = 848;
    static constexpr int designHeight = 640;

    /** The editor's copy of the slot parameter table. */
    static constexpr auto parameterIds = slotParameterIds;

    /** Every InteractiveSlider of the editor, in declaration order. */
    std::array<InteractiveSlider*, 24> allSliders();

    /** The ten voice toggles: power, phase, time, waveform, orvel of One, then of Two. */
    std::array<AnimatedVortaneTextButton*, 10> voiceToggles();

private:
    void applyShortcutsPreferenceFile();
    void setUpHeader();
    void setUpOverlays();
    void setUpPanels();
    void setUpLinksPanel();
    void setUpVersionLabel();
    void setUpHeaderUnderlay();
    void setUpControlSurface();
    void showInitialBypassLook();
    void showInitialMonoLook();
    void registerParameterListeners();
    void writeParameterAsGesture (const juce::String& parameterID, float plainValue);
    void setRateUnitText (int voice);
    void scheduleRateUnitFollowUp (int voice);
    void installRateRebindOnRelease();
    void flashButton (BarButton&, int runs);
    void showSlotButtonsActive (int slot);
    void flashPresetDisplay();

    /** The start of the callout's save and delete actions: closes the callout, builds the
        preset list when it is not built and reads the active slot's recorded preset path.
        False while the editor is closing. */
    bool beginPresetAction (juce::String& recordedPath);
    static void startOverlayFlash (EphemeralOverlay&, int fadeInMs, int fadeOutMs, int runs);

    /** Shows an overlay held at its alpha, or hides it, at once and without a fade. */
    static void holdOverlay (EphemeralOverlay&, bool show, float alpha);

    /** True on the message thread. Elsewhere posts the method there (not while closing; the
        posted call does nothing once the editor is gone) and returns false, as it does
        without a message manager. */
    bool isOnMessageThreadElsePost (void (VortaneAudioProcessorEditor::*method)());
    juce::CallOutBox& launchCallOutBelow (std::unique_ptr<juce::Component> content, juce::Component& anchor);
    void closeCallOutBoxesNow();
    void endHeldSliderGestures();
    void bringDialogForward();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VortaneAudioProcessorEditor)
};

/** The button's font becomes Montserrat at that height. */
void applyMontserratFont (BarButton& button, float height);

/** Binds a control to a parameter (nothing is bound for an ID the tree lacks). Under the AAX
    wrapper the control also carries the parameter's host index for the gesture shield. */
void attachButtonToParameter (std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& out,
                              juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, juce::Button& button);
void attachSliderToParameter (std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& out,
                              juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID, juce::Slider& slider);

/** Under the AAX wrapper: the control's "zavAaxAutomationParameter" property names the
    parameter's host index when it exists and is automatable; elsewhere nothing changes. */
void markAutomationParameter (juce::Component& control, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterID);

void refreshDevModeButton (BarButton& button, const juce::String& prefix, int mode);
void refreshWaveformButton (AnimatedVortaneTextButton& button, float value);

/** Sets the keyboard-shortcut switch of this processor and of every other open editor of
    the product in the same format, and stores it in the preference file. */
void setShortcutsEnabled (VortaneAudioProcessor& processor, bool enabled);

/** The keyboard-shortcut preference file of a product. */
juce::File makeShortcutsFileOptions (const juce::String& productName);
