/*
 * Under the AAX wrapper, lays a transparent component over the editor that wins the hit test only
 * for a left press with Ctrl and Command held, above a component that names a parameter. The press
 * stores the index found at that point, and getControlParameterIndex hands it out when it is asked
 * about the shield itself. Hit test and press share one lookup, which climbs from the deepest
 * component under the point towards the editor. Two flags keep the shield from finding itself and
 * from reacting to its own reordering.
 */
#include "ui/foundation/ZavAaxAutomationEditor.h"

const juce::Identifier& zavAaxAutomationParameter()
{
    static const juce::Identifier id { "zavAaxAutomationParameter" };
    return id;
}

namespace zavAaxAutomation
{
//==============================================================================
Editor::Editor (juce::AudioProcessor& owner)
    : juce::AudioProcessorEditor (owner)
{
    if (owner.wrapperType == juce::AudioProcessor::wrapperType_AAX)
        gestureShield = std::make_unique<GestureShield> (*this);
}

Editor::~Editor()
{
    if (gestureShield != nullptr)
    {
        // Listening ends before the shield is deleted, because its removal from the editor is
        // itself reported as a change of children.
        removeComponentListener (gestureShield.get());
        gestureShield.reset();
    }
}

int Editor::getControlParameterIndex (juce::Component& component)
{
    if (gestureShield != nullptr && &component == gestureShield.get())
        return gestureShield->parameterIndex;

    return -1;
}

//==============================================================================
std::function<juce::ModifierKeys()>& Editor::GestureShield::modifierSource()
{
    static std::function<juce::ModifierKeys()> source;
    return source;
}

juce::ModifierKeys Editor::GestureShield::currentModifiers()
{
    auto& source = modifierSource();
    return source ? source() : juce::ModifierKeys::getCurrentModifiersRealtime();
}

Editor::GestureShield::GestureShield (juce::AudioProcessorEditor& editor)
    : shieldTarget (&editor)
{
    setMouseClickGrabsKeyboardFocus (false);
    setAccessible (false);
    editor.addAndMakeVisible (this);
    setBounds (editor.getLocalBounds());
    editor.addComponentListener (this);
}

Editor::GestureShield::~GestureShield()
{
    if (shieldTarget != nullptr)
        shieldTarget->removeComponentListener (this);
}

bool Editor::GestureShield::hitTest (int x, int y)
{
    // The lookup asks the editor which component lies at a point, and that query reaches this
    // method again. Answering false lets it see the controls below and ends the recursion.
    if (searching)
        return false;

    using MK = juce::ModifierKeys;
    // The mask also holds Shift and the other buttons, so these must be up, while Alt is ignored.
    // Where JUCE gives commandModifier the same bit as ctrlModifier, as on Windows, Ctrl alone is
    // enough.
    const auto mask = MK::shiftModifier | MK::ctrlModifier | MK::commandModifier
                    | MK::leftButtonModifier | MK::rightButtonModifier | MK::middleButtonModifier;
    const auto wanted = MK::ctrlModifier | MK::commandModifier | MK::leftButtonModifier;

    if ((currentModifiers().getRawFlags() & mask) != wanted)
        return false;

    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return false;

    return findParameterIndexAt ({ x, y }).first;
}

void Editor::GestureShield::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so a press that fails the checks cannot report the index of an earlier one.
    parameterIndex = -1;

    using MK = juce::ModifierKeys;
    const auto keyMask = MK::shiftModifier | MK::ctrlModifier | MK::commandModifier
                       | MK::rightButtonModifier | MK::middleButtonModifier;
    const auto buttonMask = MK::leftButtonModifier | MK::rightButtonModifier | MK::middleButtonModifier;

    const auto keysOk = (currentModifiers().getRawFlags() & keyMask) == (MK::ctrlModifier | MK::commandModifier);
    // The button is judged from the event, so it still counts if it is up again by the time the
    // live state is read.
    const auto buttonOk = (e.mods.getRawFlags() & buttonMask) == MK::leftButtonModifier;

    if (keysOk && buttonOk)
    {
        const auto found = findParameterIndexAt (e.getPosition());
        parameterIndex = found.first ? found.second : -1;
    }
}

std::pair<bool, int> Editor::GestureShield::indexIfValid (int index) const
{
    const auto& params = shieldTarget->processor.getParameters();

    // The cast turns a negative index into a huge one, so -1 fails the same comparison as an index
    // past the end.
    if ((unsigned int) index < (unsigned int) params.size())
        return { true, params[index]->isAutomatable() ? index : -1 };

    // Still counts as found: the shield takes the click and the control below does not react, but
    // no parameter is reported.
    return { true, -1 };
}

std::pair<bool, int> Editor::GestureShield::findParameterIndexAt (juce::Point<int> point)
{
    const juce::ScopedValueSetter<bool> guard (searching, true);

    if (shieldTarget == nullptr)
        return { false, -1 };

    auto* editor = shieldTarget;
    const auto editorPoint = editor->getLocalPoint (this, point);
    auto* hit = editor->getComponentAt (editorPoint);

    if (hit == nullptr)
        return { false, -1 };

    // Text fields are ruled out over the whole parent chain first, so a field inside a control
    // that names a parameter keeps its clicks.
    for (auto* c = hit; c != nullptr && c != editor; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return { false, -1 };

    for (auto* c = hit; c != nullptr && c != editor; c = c->getParentComponent())
    {
        if (! c->isEnabled())
            return { false, -1 };

        // The nearest component that names a parameter ends the climb, even when its index proves
        // invalid.
        if (auto* tester = dynamic_cast<ParameterHitTest*> (c))
            return indexIfValid (tester->getParameterIndexAt (c->getLocalPoint (editor, editorPoint)));

        if (c->getProperties().contains (zavAaxAutomationParameter()))
            return indexIfValid ((int) c->getProperties()[zavAaxAutomationParameter()]);
    }

    return { false, -1 };
}

void Editor::GestureShield::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == shieldTarget)
        setBounds (0, 0, component.getWidth(), component.getHeight());
}

void Editor::GestureShield::componentChildrenChanged (juce::Component& component)
{
    if (raising || &component != shieldTarget)
        return;

    // toFront changes the child order and so triggers this callback again; the flag stops that
    // second round.
    const juce::ScopedValueSetter<bool> guard (raising, true);
    toFront (false);
}
}
