#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/foundation/DropShadowPainter.h"
#include "ui/foundation/dialogs/ModalMessageLabel.h"
#include "ui/presets/HoverListBox.h"
#include "ui/presets/PresetListModel.h"

/** The font of preset and action rows: the embedded Montserrat Medium at 17 pixels. */
juce::Font presetRowFont();

namespace ZavDialog
{
/** The panel inside the preset callout: the rows of the preset list with collapsible
    sections, a hover fill, current marks and the save and delete actions, and a notice line
    above them when the factory presets could not be installed. It fits its own height (and
    its call-out box's) to the visible rows and scrolls to the current preset when first laid
    out. A click on a preset, "Save Preset" or "Delete Current Preset" calls its callback and
    then asks to be dismissed. */
class PresetCalloutContent : public juce::Component,
                             public juce::ListBoxModel
{
public:
    /** expansion is the section state to use and keep (null: the content's own); sections
        missing from it are entered as expanded. */
    PresetCalloutContent (std::vector<PresetRow> rows,
                          std::map<juce::String, bool>* expansion,
                          std::function<void()> onDismiss,
                          std::function<void (const juce::String&)> onPick,
                          std::function<void()> onSave,
                          std::function<void()> onDelete,
                          bool deleteEnabled);
    ~PresetCalloutContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int rowNumber, const juce::MouseEvent&) override;

    /** Shows a new set of rows (a list that arrived while the content was open), fitted and
        scrolled to the current preset as when it opens. */
    void showRows (std::vector<PresetRow> newRows);

    /** Recomputes the visible rows from every row and the section state, then fits the height. */
    void rebuildVisibleRows();

    /** Sizes the content, and its call-out box when it has one, to the visible rows. */
    void applyHeightToMatchRows();

    bool isSectionExpanded (const PresetRow& header) const;

    /** The panel: a grey translucent body with a soft shadow, 12 pixels round. */
    static ShadowedPanelStyle panelStyle();

    /** Calls onDismiss when the content still exists. */
    static void requestDismiss (juce::Component::SafePointer<PresetCalloutContent> content);

    static constexpr int rowHeight = 28;
    static constexpr int maxVisibleRows = 14;
    static constexpr int panelInset = 4;
    /** How long a fade-in still running when the rows change takes to end at the new bounds. */
    static constexpr int fadeInRestMs = 120;

    static constexpr const char* installFailureNotice
        = "Some factory presets couldn't be updated. If this continues, contact support.";

    nalvex::ui::ModalMessageLabel noticeLabel;
    std::vector<PresetRow> rows;
    std::vector<PresetRow> allRows;
    std::map<juce::String, bool>* expansionInUse = nullptr;
    std::map<juce::String, bool> ownExpansion;
    std::function<void()> onDismiss;
    std::function<void (const juce::String&)> onPick;
    std::function<void()> onSave;
    std::function<void()> onDelete;
    bool deleteEnabled = false;

    /** Where the call-out box stays when the content resizes it; set by the editor. */
    std::optional<juce::Point<int>> rememberedTopLeft;

    /** The width to keep; 0 keeps the current width. */
    int preferredWidth = 0;

    bool scrollToCurrentRequested = false;
    HoverListBox list { "PresetList", this };

private:
    std::map<juce::String, bool>& expansion() noexcept;
    const std::map<juce::String, bool>& expansion() const noexcept;
    int firstVisibleCurrentRow() const;
    void selectCurrentRowOrNone();
    void scrollToRow (int row);
    void paintHeader (juce::Graphics&, const PresetRow&, int height, int textWidth) const;
    void paintPreset (juce::Graphics&, const PresetRow&, int height, int textWidth) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCalloutContent)
};
}
