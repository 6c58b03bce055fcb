/*
 * Supplies the drawing that dialogs change from the stock JUCE look. Fonts resolve to the embedded
 * typefaces, and a text field gets its fill and its focus ring from two separate calls that must
 * agree on the 12 px corner radius. Window borders and title bars are left blank.
 */
#include "ui/foundation/dialogs/ZavDialogLookAndFeel.h"

#include "ui/foundation/EmbeddedFonts.h"

namespace ZavDialog
{
ZavDialogLookAndFeel::ZavDialogLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour::fromString ("FF4c4c4c"));
}

ZavDialogLookAndFeel::~ZavDialogLookAndFeel() = default;

juce::Typeface::Ptr ZavDialogLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return embeddedTypefaceForFont (font);
}

void ZavDialogLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 12.0f);
}

void ZavDialogLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true counts focus on a child of the editor too.
    if (! editor.hasKeyboardFocus (true))
        return;

    juce::Path ring;
    ring.addRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 12.0f);
    g.setColour (juce::Colours::white);
    g.strokePath (ring, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// The empty body suppresses the inherited border.
void ZavDialogLookAndFeel::drawResizableWindowBorder (juce::Graphics&, int, int, const juce::BorderSize<int>&, juce::ResizableWindow&)
{
}

// Left empty so that no title bar is painted.
void ZavDialogLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int, int, int, int, const juce::Image*, bool)
{
}
}
