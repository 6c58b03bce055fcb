#pragma once

#include <memory>
#include <utility>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/foundation/EmbeddedTypefaceScope.h"
#include "ui/foundation/ParameterHitTest.h"

namespace zavAaxAutomation
{
/** Editor base that tells the host which parameter a Ctrl+Cmd click targets. Under the
    AAX wrapper an invisible shield covers the editor and takes exactly those clicks that
    land on a control naming a parameter; under other wrappers there is no shield. */
class Editor : public juce::AudioProcessorEditor
{
public:
    class GestureShield : public juce::Component,
                          public juce::ComponentListener
    {
    public:
        explicit GestureShield (juce::AudioProcessorEditor& editor);
        ~GestureShield() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override {}
        void mouseUp (const juce::MouseEvent&) override {}
        void mouseDoubleClick (const juce::MouseEvent&) override {}
        bool hitTest (int x, int y) override;
        void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
        void componentChildrenChanged (juce::Component&) override;

        /** (found, index) for a point in shield coordinates; index -1 when none or invalid. */
        std::pair<bool, int> findParameterIndexAt (juce::Point<int> point);

        int parameterIndex = -1;
        juce::AudioProcessorEditor* shieldTarget = nullptr;
        bool searching = false;
        bool raising = false;

        /** Current modifiers and buttons; tests replace them. */
        static std::function<juce::ModifierKeys()>& modifierSource();

    private:
        static juce::ModifierKeys currentModifiers();
        std::pair<bool, int> indexIfValid (int index) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureShield)
    };

    explicit Editor (juce::AudioProcessor&);
    ~Editor() override;

    int getControlParameterIndex (juce::Component&) override;

private:
    // First, so that every font the editor makes while it is built finds the embedded faces.
    nalvex::ui::EmbeddedTypefaceScope embeddedTypefaces;

public:
    std::unique_ptr<GestureShield> gestureShield;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
}
