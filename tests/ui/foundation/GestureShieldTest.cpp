// The automation editor base: a gesture shield under AAX only, and what it reports.

#include "tests/support/BareProcessor.h"
#include "tests/ui/UiTestSupport.h"

#include "ui/foundation/ZavAaxAutomationEditor.h"

namespace
{
/** A control carrying two parameters: the left half is one, the right half the other. */
struct TwoParameterControl : juce::Component, zavAaxAutomation::ParameterHitTest
{
    // These can be changed by a test, which lets one control also answer with -1 or an index that
    // is out of range.
    int left = 3, right = 5;

    int getParameterIndexAt (juce::Point<int> p) override
    {
        // The point is relative to this control. At the width of 100 set by the fixture, x = 10 is
        // below 50 and gives left (3), while x = 90 gives right (5).
        return p.x < getWidth() / 2 ? left : right;
    }
};

// Provides an editor with a set of controls and a replaceable source of modifier keys. A test
// calls build() with a plug-in format, sets mods, and then questions the shield directly without
// real mouse or keyboard input.
struct ShieldFixture : ::testing::Test
{
    // First member, so it is destroyed last, after the components that need JUCE.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::ModifierKeys mods;
    std::unique_ptr<VortaneAudioProcessor> processor;
    std::unique_ptr<zavAaxAutomation::Editor> editor;
    TwoParameterControl twoParams;
    juce::Component plain, container, child;
    juce::TextEditor field;

    ShieldFixture()
    {
        // The source is shared by all shields and captures this fixture, so it has to be removed
        // when the fixture goes.
        zavAaxAutomation::Editor::GestureShield::modifierSource() = [this] { return mods; };
    }

    ~ShieldFixture() override
    {
        // The editor refers to the processor and its shield may ask for modifiers, so it goes
        // before both.
        editor.reset();
        zavAaxAutomation::Editor::GestureShield::modifierSource() = nullptr;
    }

    void build (juce::AudioProcessor::WrapperType type)
    {
        // When build() runs again, as in the loop over formats, the old editor must be gone before
        // the processor it refers to is replaced.
        editor.reset();
        {
            // JUCE processors take their wrapper type at construction, so the forced type has to
            // cover just this step; the editor made afterwards reads it from the processor.
            uitest::ScopedWrapperType forced (type);
            processor = std::make_unique<VortaneAudioProcessor>();
        }

        editor = std::make_unique<zavAaxAutomation::Editor> (*processor);
        editor->setSize (400, 300);
        editor->setVisible (true); // hosts show the editor; hit-testing skips hidden ones

        editor->addAndMakeVisible (twoParams);
        twoParams.setBounds (0, 0, 100, 50);
        editor->addAndMakeVisible (plain);
        plain.setBounds (0, 100, 50, 50);
        editor->addAndMakeVisible (container);
        container.setBounds (200, 0, 100, 100);
        container.addAndMakeVisible (child);
        child.setBounds (0, 0, 50, 50);
        // The index is set on the container and not on its child, so a hit on the child at (210,
        // 10) has to be traced up through the parents to find 7.
        container.getProperties().set (zavAaxAutomationParameter(), 7);
        editor->addAndMakeVisible (field);
        field.setBounds (200, 200, 100, 30);
        // The text field gets an index as well, so when the shield declines it, the reason is the
        // kind of component and not a missing parameter.
        field.getProperties().set (zavAaxAutomationParameter(), 1);
    }

    // Builds a single click addressed to the shield, with the position in the shield's
    // coordinates. The shield covers the editor from its origin, so these are editor coordinates
    // too. Needs a build() that created a shield.
    juce::MouseEvent press (juce::Point<int> at, juce::ModifierKeys buttons)
    {
        auto* shield = editor->gestureShield.get();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), buttons,
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, shield, shield, juce::Time(), at.toFloat(), juce::Time(), 1, false);
    }
};

// On macOS, control and command are separate flags. On Windows and Linux, JUCE defines command as
// control, so there the combination comes down to control with the left button.
const juce::ModifierKeys gesture { juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::commandModifier
                                   | juce::ModifierKeys::leftButtonModifier };
}

TEST_F (ShieldFixture, NoShieldOutsideAax)
{
    for (auto type : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_VST3,
                       juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_Standalone,
                       juce::AudioProcessor::wrapperType_AudioUnit })
    {
        build (type);
        EXPECT_EQ (editor->gestureShield, nullptr);
        // With no shield there is no recorded press, so the editor names no parameter even for a
        // control that carries two.
        EXPECT_EQ (editor->getControlParameterIndex (twoParams), -1);

        mods = gesture;
        EXPECT_EQ (editor->getComponentAt (10, 10), &twoParams); // the click reaches the control
    }
}

TEST_F (ShieldFixture, TheShieldTakesOnlyTheGestureOverAParameter)
{
    build (juce::AudioProcessor::wrapperType_AAX);
    auto* shield = editor->gestureShield.get();
    ASSERT_NE (shield, nullptr);

    struct Case { const char* name; juce::ModifierKeys mods; juce::Point<int> at; bool taken; };
    const auto shift = juce::ModifierKeys (gesture.getRawFlags() | juce::ModifierKeys::shiftModifier);
    const auto right = juce::ModifierKeys (gesture.getRawFlags() | juce::ModifierKeys::rightButtonModifier);
    // The points follow the layout in build(): (10, 10) is in the two-parameter control, (210, 10)
    // in the container's child, (210, 210) in the text field, (10, 110) in the plain component,
    // and (350, 150) hits nothing.
    const Case cases[] = {
        { "gesture over a two-parameter control", gesture, { 10, 10 }, true },
        { "gesture over a child of a named control", gesture, { 210, 10 }, true },
        { "plain click", juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), { 10, 10 }, false },
        { "gesture with shift", shift, { 10, 10 }, false },
        { "gesture with the right button too", right, { 10, 10 }, false },
        { "gesture over a text field", gesture, { 210, 210 }, false },
        { "gesture over a control without a parameter", gesture, { 10, 110 }, false },
        { "gesture over the background", gesture, { 350, 150 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // hitTest() receives only a position and takes the keys from the modifier source, so they
        // must be set first.
        mods = c.mods;
        EXPECT_EQ (shield->hitTest (c.at.x, c.at.y), c.taken);
    }

    // The plain component now has an index, but a disabled control is still not taken.
    mods = gesture;
    plain.getProperties().set (zavAaxAutomationParameter(), 2);
    plain.setEnabled (false);
    EXPECT_FALSE (shield->hitTest (10, 110));
}

TEST_F (ShieldFixture, APressReportsTheParameterUnderThePoint)
{
    build (juce::AudioProcessor::wrapperType_AAX);
    auto* shield = editor->gestureShield.get();
    // The button is left out here because mouseDown() gets it from the event, whereas hitTest()
    // above had to find it among the current modifiers.
    mods = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::commandModifier);

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto paramCount = (int) processor->getParameters().size();

    struct Case { const char* name; std::function<void()> setup; juce::Point<int> at; int expected; };
    // The setups change shared state and are not undone, so the order matters: left becomes -1,
    // then the parameter count, which is one past the last valid index.
    const Case cases[] = {
        { "left half",  [] {}, { 10, 10 }, 3 },
        { "right half", [] {}, { 90, 10 }, 5 },
        { "named by property", [] {}, { 210, 10 }, 7 },
        { "control answers -1", [this] { twoParams.left = -1; }, { 10, 10 }, -1 },
        { "index past the end", [this, paramCount] { twoParams.left = paramCount; }, { 10, 10 }, -1 },
        { "empty background", [] {}, { 350, 150 }, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.setup();
        shield->mouseDown (press (c.at, left));
        // The answer is tied to the shield as the component asked about. Asking about the control
        // beneath it gives -1 even right after a successful press.
        EXPECT_EQ (editor->getControlParameterIndex (*shield), c.expected);
        EXPECT_EQ (editor->getControlParameterIndex (twoParams), -1);
    }

    // A press with the wrong keys clears the last answer.
    twoParams.left = 3;
    // Records a valid index first, so that the -1 after the second press can be told apart from a
    // shield that had never recorded anything.
    shield->mouseDown (press ({ 10, 10 }, left));
    EXPECT_EQ (editor->getControlParameterIndex (*shield), 3);
    mods = {};
    shield->mouseDown (press ({ 10, 10 }, left));
    EXPECT_EQ (editor->getControlParameterIndex (*shield), -1);
}

namespace
{
/** Two parameters, the second not automatable. */
struct TinyProcessor : testing_support::BareProcessor
{
    // The processor takes ownership of the parameters and numbers them in the order added: "a" is
    // 0 and "b" is 1.
    TinyProcessor()
    {
        addParameter (new juce::AudioParameterFloat ({ "a", 1 }, "A", 0.0f, 1.0f, 0.5f));
        addParameter (new juce::AudioParameterFloat ({ "b", 1 }, "B", { 0.0f, 1.0f }, 0.5f,
                                                     juce::AudioParameterFloatAttributes().withAutomatable (false)));
    }

    const juce::String getName() const override { return "tiny"; }
};
}

TEST (GestureShield, ANonAutomatableParameterIsSwallowedWithoutAnIndex)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::ModifierKeys mods;
    zavAaxAutomation::Editor::GestureShield::modifierSource() = [&mods] { return mods; };

    // Lives outside the block below, so the editor is destroyed before the processor it refers to.
    std::unique_ptr<TinyProcessor> processor;
    {
        uitest::ScopedWrapperType forced (juce::AudioProcessor::wrapperType_AAX);
        processor = std::make_unique<TinyProcessor>();
    }

    {
        zavAaxAutomation::Editor editor (*processor);
        editor.setSize (200, 100);
        editor.setVisible (true);
        juce::Component control;
        editor.addAndMakeVisible (control);
        control.setBounds (0, 0, 50, 50);
        auto* shield = editor.gestureShield.get();
        ASSERT_NE (shield, nullptr);

        // Both parameters make the shield take the click, so the control never sees the gesture.
        // The difference shows after the press: index 0 is reported as 0, index 1 as -1.
        for (int index : { 0, 1 })
        {
            control.getProperties().set (zavAaxAutomationParameter(), index);
            mods = gesture;
            EXPECT_TRUE (shield->hitTest (10, 10)) << index;

            // The keys change between the two calls because the button now travels in the mouse
            // event.
            mods = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::commandModifier);
            const auto at = juce::Point<float> (10.0f, 10.0f);
            shield->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, shield, shield, juce::Time(), at, juce::Time(), 1, false));
            EXPECT_EQ (editor.getControlParameterIndex (*shield), index == 0 ? 0 : -1);
        }

        editor.removeChildComponent (&control);
    }

    zavAaxAutomation::Editor::GestureShield::modifierSource() = nullptr;
}

TEST_F (ShieldFixture, TheShieldStaysOnTopAndCoversTheEditor)
{
    build (juce::AudioProcessor::wrapperType_AAX);
    auto* shield = editor->gestureShield.get();

    // JUCE draws the last child on top and tests it first for hits, so the shield must be last to
    // see a click before the controls do.
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 1), shield);
    juce::Component late;
    editor->addAndMakeVisible (late);
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 1), shield);
    // Raising an existing child is a different route to the top from adding a new one, and the
    // shield has to stay above in both cases.
    twoParams.toFront (false);
    EXPECT_EQ (editor->getChildComponent (editor->getNumChildComponents() - 1), shield);

    editor->setSize (640, 480);
    EXPECT_EQ (shield->getBounds(), juce::Rectangle<int> (0, 0, 640, 480));
    // The shield is invisible to the user, so it must neither take keyboard focus nor appear to
    // screen readers.
    EXPECT_FALSE (shield->getWantsKeyboardFocus());
    EXPECT_FALSE (shield->isAccessible());
}

TEST_F (ShieldFixture, TheMainEditorCarriesTheShieldUnderAax)
{
    {
        uitest::ScopedWrapperType forced (juce::AudioProcessor::wrapperType_AAX);
        processor = std::make_unique<VortaneAudioProcessor>();
    }
    // Uses the fixture's processor but not its editor. As a local, this editor is destroyed before
    // the processor member.
    VortaneAudioProcessorEditor main (*processor);
    ASSERT_NE (main.gestureShield, nullptr);
    EXPECT_EQ (main.gestureShield->getBounds(), main.getLocalBounds());
    EXPECT_EQ (main.getChildComponent (main.getNumChildComponents() - 1), main.gestureShield.get());
}
