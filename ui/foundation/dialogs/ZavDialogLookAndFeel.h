/*
 * Overrides the JUCE drawing hooks that dialogs need and inherits the rest from LookAndFeel_V4.
 * JUCE components do not own their look, so an instance must outlive each component that uses it.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ZavDialog
{
/** Look of every dialog: embedded typefaces, rounded text fields with a focus ring and
    no window frame. */
class ZavDialogLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZavDialogLookAndFeel();
    ~ZavDialogLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    /* Called for every text editor using this look, focused or not; the implementation decides
       whether a ring appears. */
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>&, juce::ResizableWindow&) override;
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZavDialogLookAndFeel)
};
}
