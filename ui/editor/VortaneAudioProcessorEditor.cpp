#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"
#include "ui/foundation/dialogs/EmbeddedDialogHost.h"

VortaneAudioProcessorEditor::VortaneAudioProcessorEditor (VortaneAudioProcessor& p)
    : zavAaxAutomation::Editor (p),
      processorRef (p)
{
    if (p.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
    {
        shortcutSubscription.productName = VortaneAudioProcessor::productName;
        shortcutSubscription.wrapperType = (int) p.wrapperType;
        shortcutSubscription.onChange = [this] { refreshShortcutsButton(); };
        shortcutSubscription.stateSlot = &p.uiShortcutsEnabled;
        zavUiShortcuts::subscribe (shortcutSubscription);
    }

    setSize (designWidth, designHeight);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

    backgroundLayer = std::make_unique<SoftenBackgroundLayer>();
    backgroundLayer->setBounds (getLocalBounds());
    addAndMakeVisible (*backgroundLayer);
    backgroundLayer->toBack();

    refreshOverlayStack();
}

VortaneAudioProcessorEditor::~VortaneAudioProcessorEditor()
{
    if (shortcutSubscription.stateSlot != nullptr)
    {
        zavUiShortcuts::unsubscribe (shortcutSubscription);
        shortcutSubscription.stateSlot = nullptr;
        shortcutSubscription.onChange = nullptr;
    }

    isClosing = true;

    for (auto& d : processorRef.dragFlags)
        d.store (0, std::memory_order_relaxed);

    dismissPresetCallout();

    // Dialogs that disappear with the editor deliver no result.
    for (auto& host : dialogHosts)
    {
        host->setLookAndFeel (nullptr);

        if (auto* dialogHost = dynamic_cast<ZavDialog::EmbeddedDialogHost*> (host.get()))
            dialogHost->closeCallback = nullptr;

        removeChildComponent (host.get());
    }

    while (! dialogHosts.empty())
        dialogHosts.pop_back();

    topDialog = nullptr;
    openDialogCount = 0;
}

void VortaneAudioProcessorEditor::paint (juce::Graphics&)
{
}

void VortaneAudioProcessorEditor::resized()
{
    if (backgroundLayer != nullptr)
        backgroundLayer->setBounds (getLocalBounds());

    refreshOverlayStack();
}

//==============================================================================
void VortaneAudioProcessorEditor::adoptDialogHost (std::unique_ptr<juce::Component>& host)
{
    if (host == nullptr)
        return;

    if (presetCalloutBox != nullptr)
        dismissPresetCallout();

    dialogHosts.push_back (std::move (host));
    auto* adopted = dialogHosts.back().get();

    addAndMakeVisible (adopted);
    adopted->setBounds (getLocalBounds());

    topDialog = adopted;
    openDialogCount.fetch_add (1);

    refreshOverlayStack();

    if (adopted->isShowing())
        adopted->grabKeyboardFocus();
}

void VortaneAudioProcessorEditor::releaseDialogHost (ZavDialog::EmbeddedDialogHost* host)
{
    if (host == nullptr)
        return;

    const auto it = std::find_if (dialogHosts.begin(), dialogHosts.end(),
                                  [host] (const auto& h) { return h.get() == host; });

    if (it == dialogHosts.end())
        return;

    host->setLookAndFeel (nullptr);
    host->closeCallback = nullptr;
    removeChildComponent (host);

    auto owned = std::move (*it);
    dialogHosts.erase (it);
    owned.reset();

    if (openDialogCount.fetch_sub (1) <= 1)
        openDialogCount = 0;

    topDialog = dialogHosts.empty() ? nullptr : dialogHosts.back().get();

    refreshOverlayStack();
}

void VortaneAudioProcessorEditor::refreshOverlayStack()
{
    if (backgroundLayer != nullptr)
        backgroundLayer->toBack();

    if (auto* top = topDialog.getComponent())
    {
        top->setBounds (getLocalBounds());
        top->toFront (top->isShowing());
    }
}

void VortaneAudioProcessorEditor::dismissPresetCallout()
{
    if (auto* box = presetCalloutBox.getComponent())
        box->dismiss();

    presetCalloutBox = nullptr;
}

void VortaneAudioProcessorEditor::refreshShortcutsButton()
{
    if (isClosing)
        return;

    repaint();
}
