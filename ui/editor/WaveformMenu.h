#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ui/controls/BarButton.h"

namespace ZavDialog
{
/** The waveform picker: one row per LFO waveform, every one in the lit text, the current
    one marked by a dot at its right end. A picked row calls onPick, then onClose, or
    closes the call-out box around the menu when onClose is empty. */
class WaveformMenu : public juce::Component
{
public:
    WaveformMenu (int current, std::function<void (int)> onPick, std::function<void()> onClose);
    ~WaveformMenu() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** The dot drawn over the current row, near its right end. */
    juce::Rectangle<float> currentMark() const;

    static constexpr int rowHeight = 32;
    static constexpr int menuWidth = 160;
    static constexpr int numRows = 5;
    static constexpr float markSize = 8.0f;
    static constexpr float markInset = 24.0f; // from the row's right end to the dot's centre

    /** The row texts, in the waveform parameter's own order. */
    static const char* const rowTexts[numRows];

    int currentIndex = 0;
    std::function<void (int)> onPick;
    std::function<void()> onClose;
    std::vector<std::unique_ptr<BarButton>> rows;

private:
    void rowClicked (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformMenu)
};
}
