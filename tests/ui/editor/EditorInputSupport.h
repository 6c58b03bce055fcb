#pragma once

// The editor in a real window driven by real X events: keys and clicks go through the
// test display's server, so focus, modal call-out boxes and key translation are the
// window system's. Keys the editor leaves unused reach the window and are recorded.

#include "tests/ui/XTestInput.h"
#include "tests/ui/editor/EditorTestSupport.h"

namespace editortest
{
/** Records every key that reached the window, that is every key no child used. */
struct UnusedKeys : juce::KeyListener
{
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        keys.add (key);
        return false;
    }

    juce::Array<juce::KeyPress> keys;
};

struct RealInputFixture : EditorWindowFixture
{
    uitest::XTestInput input;
    UnusedKeys unused;

    void SetUp() override
    {
        // The shortcut preference of an earlier test in this process must not decide.
        makeShortcutsFileOptions (VortaneAudioProcessor::productName).deleteFile();
        processor.uiShortcutsEnabled.store (1);

        EditorWindowFixture::SetUp();

        if (IsSkipped())
            return;

        if (! input.isAvailable())
            GTEST_SKIP() << "needs the XTEST extension";

        window->window.addKeyListener (&unused);
        focusEditor();
    }

    void TearDown() override
    {
        if (window != nullptr)
            window->window.removeKeyListener (&unused);

        EditorWindowFixture::TearDown();
    }

    void focusEditor()
    {
        editor->grabKeyboardFocus();
        uitest::pumpMessages (10);
    }

    /** Clicks the centre of a component with the right button: the popup click. */
    void rightClick (juce::Component& c) { input.click (c, 3); }

    /** Presses a key and tells whether the editor (or a child of it) used it. */
    bool used (unsigned long keysym, std::initializer_list<unsigned long> modifiers = {})
    {
        const auto before = unused.keys.size();
        input.key (keysym, modifiers);
        return unused.keys.size() == before;
    }
};

/** The button the click flash currently sits on (hidden flash: none), and its run count. */
inline std::pair<juce::Component*, int> flashTarget (VortaneAudioProcessorEditor& e)
{
    auto& overlay = e.clickFlashOverlay;

    if (! overlay.isVisible() || overlay.getParentComponent() == nullptr)
        return { nullptr, 0 };

    for (auto* child : overlay.getParentComponent()->getChildren())
        if (child != &overlay && dynamic_cast<BarButton*> (child) != nullptr && child->getBounds() == overlay.getBounds())
            return { child, overlay.repeatsLeft };

    return { nullptr, overlay.repeatsLeft };
}

/** Ends a flash at once, so that the next one can be told apart. */
inline void clearFlash (VortaneAudioProcessorEditor& e)
{
    e.clickFlashOverlay.stopTimer();
    e.clickFlashOverlay.setVisible (false);
}

/** The call-out boxes showing in the editor, lowest first. */
inline std::vector<juce::CallOutBox*> showingCallOuts (VortaneAudioProcessorEditor& e)
{
    std::vector<juce::CallOutBox*> boxes;

    for (auto* child : e.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child); box != nullptr && box->isVisible())
            boxes.push_back (box);

    return boxes;
}

/** The content of the single showing call-out box, as T; null otherwise. */
template <typename T>
T* showingMenu (VortaneAudioProcessorEditor& e)
{
    const auto boxes = showingCallOuts (e);

    if (boxes.size() != 1)
        return nullptr;

    for (auto* child : boxes.front()->getChildren())
        if (auto* content = dynamic_cast<T*> (child))
            return content;

    return nullptr;
}
}
