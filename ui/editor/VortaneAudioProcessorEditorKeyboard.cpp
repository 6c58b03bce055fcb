// Keyboard: single-letter and Shift+arrow shortcuts, their commands, and the shortcut
// switch kept in its preference file and shared with the other open editors.

#include "ui/editor/VortaneAudioProcessorEditor.h"

#include "processor/VortaneAudioProcessor.h"
#include "ui/foundation/PreferenceFile.h"
#include "ui/foundation/dialogs/EmbeddedDialogHost.h"

namespace
{
namespace Command
{
// Maps key presses to editor commands and keeps the shortcut switch. keyPressed gives an open
// dialog's field the first chance, then leaves text fields, Return and Space alone, and only then
// looks at letters and Shift+arrows. Most matches go straight to handleCommandMessage, which acts
// on the processor or reuses the button code. The switch is a bit field on the processor, loaded
// from a preference file and written back when it changes; returning false from keyPressed lets a
// key travel on to other handlers.
constexpr int toggleInfoPanel = 65233;
constexpr int switchSlot = 65234;
constexpr int toggleBypass = 65235;
constexpr int copySlotToOther = 65236;
constexpr int togglePresetList = 65242;
constexpr int nextPreset = 65243;
constexpr int previousPreset = 65244;
constexpr int mKey = 65245;
}

/** Typing into a text field, or into anything inside one, never reaches the shortcuts. */
bool textFieldHasFocus()
{
    // With nothing focused the result is false, and the shortcuts stay available.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    return focused != nullptr
        && (dynamic_cast<juce::TextEditor*> (focused) != nullptr
            || focused->findParentComponentOfClass<juce::TextEditor>() != nullptr);
}

/** The key's character with bit 0x20 cleared, so that lower-case letters read as upper case.
    X11 delivers Ctrl+letter as a control character; its key code still names the letter. */
juce::juce_wchar shortcutLetter (const juce::KeyPress& key)
{
    auto c = key.getTextCharacter();
    const auto code = key.getKeyCode();

    // Ctrl+A may arrive as character 1 with key code 'A'; the code then replaces it. Keys whose
    // code is not a letter, such as the arrows, keep their character.
    if (c < 0x20 && ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')))
        c = (juce::juce_wchar) code;

    // 'n' is 0x6E and becomes 0x4E, 'N'. Digits and signs lose the bit too, but none of them turns
    // into a letter: '1', 0x31, becomes 0x11.
    return c & ~(juce::juce_wchar) 0x20;
}
}

// Returns the file itself, not the options, which serve only to work out its location. Loading and
// saving both call this, so a change to a name or folder here moves both together and leaves an
// existing preference behind.
juce::File makeShortcutsFileOptions (const juce::String& productName)
{
    juce::PropertiesFile::Options options;
    // The product name is part of the file name, so products with different names keep separate
    // switches.
    options.applicationName = "Rescale-" + productName + "-Shortcuts";
    options.filenameSuffix = "pref";
    options.folderName = "nalvex";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return nalvex::ui::PreferenceFile::locationFor (options);
}

// Only an exact 0 or 1 is taken over.
void VortaneAudioProcessorEditor::applyShortcutsPreferenceFile()
{
    // Anything but exactly "1\n" or "0\n" leaves the processor's switch as it is.
    const auto stored = nalvex::ui::PreferenceFile::readSwitch (makeShortcutsFileOptions (VortaneAudioProcessor::productName));

    if (stored == 0 || stored == 1)
        processorRef.uiShortcutsEnabled.store (stored | 2);
}

// The processor's own switch changes first, then the file, then the other instances are told.
// Callers refresh the look of their button themselves.
void setShortcutsEnabled (VortaneAudioProcessor& processor, bool enabled)
{
    const auto file = makeShortcutsFileOptions (VortaneAudioProcessor::productName);
    const auto state = (enabled ? 1 : 0) | 2;
    processor.uiShortcutsEnabled.store (state);

    // A file that cannot be written stays as it was; the switch changes all the same.
    nalvex::ui::PreferenceFile::writeSwitch (file, enabled);

    // The standalone application skips the broadcast; plug-in instances send the same combined
    // state that was stored above, 3 or 2.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        zavUiShortcuts::broadcast (&processor.uiShortcutsEnabled, VortaneAudioProcessor::productName,
                                   (int) processor.wrapperType, state);
}

//==============================================================================
bool VortaneAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // While a dialog's field is meant to have the keys, they are the field's and no shortcut's.
    if (auto* host = dynamic_cast<ZavDialog::EmbeddedDialogHost*> (topDialog.getComponent());
        host != nullptr && openDialogCount.load() > 0 && host->typingField() != nullptr)
        return host->passKeyToField (key);

    if (textFieldHasFocus())
        return false;

    const auto code = key.getKeyCode();

    // These two are handed on even with shortcuts enabled, so whatever else listens for them still
    // gets them.
    if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
        return false;

    const auto c = shortcutLetter (key);

    // Tested before the shortcut switch, so G works with shortcuts off as well.
    if (c == 'G')
    {
        devPanelVisible = ! devPanelVisible;
        devPanel.setVisible (devPanelVisible);
        refreshOverlayStack();
        return true;
    }

    // From here on every key needs the switch. The mask matters because the stored off state is 2.
    if ((processorRef.uiShortcutsEnabled.load() & 1) == 0)
        return false;

    const auto mods = key.getModifiers();

    switch (c)
    {
        // The command runs directly, before keyPressed returns, and the key counts as used
        // whatever the command then does.
        case 'A': handleCommandMessage (Command::switchSlot); return true;
        case 'B': handleCommandMessage (Command::toggleBypass); return true;
        case 'C': handleCommandMessage (Command::copySlotToOther); return true;
        case 'I': handleCommandMessage (Command::toggleInfoPanel); return true;
        case 'M': handleCommandMessage (Command::mKey); return true;

        case 'P':
            // While a dialog is open the key is passed on unused, where a command would have
            // swallowed it without opening the list.
            if (openDialogCount.load() > 0)
                return false;

            handleCommandMessage (Command::togglePresetList);
            return true;

        case 'N':
            // Of the letters only N looks at modifiers, so Ctrl+N does not randomise. The break
            // leads on to the arrow tests, which do not match, and the key is returned unused.
            if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
                break;

            if (openDialogCount.load() > 0)
                return false;

            // Going through the click handler gives the key the same flash and the same action as
            // the mouse.
            buttonClicked (&randomiseButton);
            return true;

        default:
            break;
    }

    // Arrows match no letter case and fall through to here. Without Shift they are left for
    // others.
    if (mods.isShiftDown() && code == juce::KeyPress::leftKey)
    {
        handleCommandMessage (Command::previousPreset);
        return true;
    }

    if (mods.isShiftDown() && code == juce::KeyPress::rightKey)
    {
        handleCommandMessage (Command::nextPreset);
        return true;
    }

    return false;
}

// Repeats the closing and text field checks because a command message can also arrive without
// passing through keyPressed.
void VortaneAudioProcessorEditor::handleCommandMessage (int commandId)
{
    if (isClosing || textFieldHasFocus())
        return;

    switch (commandId)
    {
        case Command::toggleInfoPanel:
            // The click notification runs buttonClicked (the flash) and the panel's own onClick.
            infoToggleButton.setToggleState (! infoToggleButton.getToggleState(), juce::sendNotificationSync);
            bringDialogForward();
            break;

        case Command::switchSlot:
            // Any slot but 0 switches to A. The slot buttons are updated directly and not through
            // buttonClicked, so there is no click flash.
            if (processorRef.activeSlot.load() != 0)
            {
                processorRef.selectSlotA();
                showSlotButtonsActive (0);
            }
            else
            {
                processorRef.selectSlotB();
                showSlotButtonsActive (1);
            }

            refreshPresetDisplay();
            break;

        case Command::toggleBypass:
            if (auto* bypass = processorRef.parameters.getParameter (bypassParameterId))
            {
                bypass->beginChangeGesture();
                // The parameter's value is normalised here, so 0 and 1 can be written without
                // conversion: anything below 0.5 turns bypass on.
                bypass->setValueNotifyingHost (bypass->getValue() < 0.5f ? 1.0f : 0.0f);
                bypass->endChangeGesture();
            }
            break;

        case Command::copySlotToOther:
            if (processorRef.copyActiveSlotToOther())
            {
                // The copy went to the slot that is not active: with slot 0 active the target is
                // 1, and B flashes.
                const auto target = processorRef.activeSlot.load() != 0 ? 0 : 1;
                refreshPresetDisplay();
                repaint();
                highlightStateButton (target);
            }
            else
            {
                // A refused copy flashes the inactive slot's button as well, but leaves the preset
                // display as it was.
                highlightStateButton (-1);
            }
            break;

        case Command::togglePresetList:
            togglePresetCallout();
            break;

        case Command::nextPreset:
            // Calling the click handler flashes the button and steps by one preset, exactly as a
            // click would.
            buttonClicked (&nextPresetButton);
            break;

        case Command::previousPreset:
            buttonClicked (&prevPresetButton);
            break;

        default:
            break;
    }
}
