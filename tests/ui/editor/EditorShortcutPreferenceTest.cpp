// The keyboard-shortcut switch: the two-byte preference file that an editor reads when it
// opens and that the SHORTCUTS button writes, whatever sits at its place; the switch kept
// equal across the open editors of one plug-in format; a project restore that does not
// override a choice, and one that sets the switch while an editor is open.

#include "tests/ui/OnEachDesktop.h"
#include <sys/stat.h>
#include <unistd.h>

#include "tests/ui/editor/EditorInputSupport.h"
#include "ui/controls/Palette.h"

namespace
{
juce::File preferenceFile() { return makeShortcutsFileOptions (VortaneAudioProcessor::productName); }

/** Where the folder with the presets waits while a plain file takes its place. */
juce::File folderAside() { return preferenceFile().getParentDirectory().getSiblingFile ("nalvex-aside"); }

/** Runs the file system as an unprivileged user while it lives (root ignores permissions). */
struct ScopedUnprivileged
{
    ScopedUnprivileged() : wasRoot (::geteuid() == 0)
    {
        if (wasRoot)
            dropped = ::seteuid (65534) == 0;
    }

    ~ScopedUnprivileged()
    {
        if (dropped)
            [[maybe_unused]] const auto restored = ::seteuid (0);
    }

    const bool wasRoot;
    bool dropped = false;
};

struct PreferenceFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::File folder = preferenceFile().getParentDirectory();

    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    /** Removes whatever sits at the file's place; the presets beside it stay. */
    void clear()
    {
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);

        if (! folder.isDirectory())
            folder.deleteFile();

        if (folderAside().isDirectory())
            folderAside().moveFileTo (folder);

        const auto file = preferenceFile();

        if (file.isDirectory() && ! file.isSymbolicLink())
            file.deleteRecursively();
        else
            file.deleteFile();
    }

    static juce::String megabyte()
    {
        juce::String text;
        text.preallocateBytes (1 << 20);

        for (int i = 0; i < (1 << 19); ++i)
            text << "1\n";

        return text;
    }

    /** What an editor opening over this place does to a switch that was off and not chosen. */
    static int stateAfterOpening (bool unprivileged = false)
    {
        VortaneAudioProcessor processor;
        processor.uiShortcutsEnabled.store (0);

        if (unprivileged)
        {
            const ScopedUnprivileged asAnotherUser;
            VortaneAudioProcessorEditor editor (processor);
        }
        else
        {
            VortaneAudioProcessorEditor editor (processor);
        }

        return processor.uiShortcutsEnabled.load();
    }

    /** Every file of the folder but the preference file: no temporary file may be left behind. */
    juce::StringArray strayFiles() const
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
            if (entry.getFile() != preferenceFile())
                names.add (entry.getFile().getFileName());

        return names;
    }
};

struct PlaceCase
{
    const char* name;
    std::function<bool (const juce::File&)> make;
    int stateAfterOpening;       // from 0: off, not chosen
    const char* contentAfterWriteOn;  // nullptr: whatever was there stays
};

/** Exactly these bytes, line ends untouched. */
bool writeText (const juce::File& f, const juce::String& text)
{
    return f.getParentDirectory().createDirectory() && f.replaceWithData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}


bool makeLink (const juce::File& f, const char* target)
{
    return f.getParentDirectory().createDirectory() && juce::File (target).createSymbolicLink (f, true);
}

const PlaceCase placeCases[] {
    { "nothing", [] (const juce::File&) { return true; }, 0, "1\n" },
    { "1 and a newline", [] (const juce::File& f) { return writeText (f, "1\n"); }, 3, "1\n" },
    { "0 and a newline", [] (const juce::File& f) { return writeText (f, "0\n"); }, 2, "1\n" },
    { "1 without a newline", [] (const juce::File& f) { return writeText (f, "1"); }, 0, "1\n" },
    { "a carriage return before the newline", [] (const juce::File& f) { return writeText (f, "1\r\n"); }, 0, "1\n" },
    { "two digits", [] (const juce::File& f) { return writeText (f, "11\n"); }, 0, "1\n" },
    { "other text", [] (const juce::File& f) { return writeText (f, "on\n"); }, 0, "1\n" },
    { "empty", [] (const juce::File& f) { return writeText (f, ""); }, 0, "1\n" },
    { "a megabyte", [] (const juce::File& f) { return writeText (f, PreferenceFixture::megabyte()); }, 0, "1\n" },
    { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); }, 0, nullptr },
    { "a link to /dev/zero", [] (const juce::File& f) { return makeLink (f, "/dev/zero"); }, 0, "1\n" },
    { "a link to /dev/null", [] (const juce::File& f) { return makeLink (f, "/dev/null"); }, 0, "1\n" },
    { "a link to nowhere", [] (const juce::File& f) { return makeLink (f, "/nonexistent/vortane"); }, 0, "1\n" },
    { "a FIFO", [] (const juce::File& f)
      { return f.getParentDirectory().createDirectory() && ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; }, 0, "1\n" },
    { "its folder a plain file", [] (const juce::File& f)
      { return f.getParentDirectory().moveFileTo (folderAside()) && writeText (f.getParentDirectory(), "x"); }, 0, nullptr },
};
}

TEST_F (PreferenceFixture, WhateverSitsAtThePlaceReadsAsADefinedStateAndOnlyTwoBytesAreWritten)
{
    for (const auto& c : placeCases)
    {
        SCOPED_TRACE (c.name);
        clear();
        const auto file = preferenceFile();
        ASSERT_TRUE (c.make (file));

        EXPECT_EQ (stateAfterOpening(), c.stateAfterOpening);

        // The switch changes in memory whatever the file; the file only ever gets "1\n".
        VortaneAudioProcessor processor;
        setShortcutsEnabled (processor, true);
        EXPECT_EQ (processor.uiShortcutsEnabled.load(), 3);

        if (c.contentAfterWriteOn != nullptr)
        {
            EXPECT_TRUE (file.existsAsFile() && ! file.isSymbolicLink());
            EXPECT_EQ (file.loadFileAsString(), c.contentAfterWriteOn);
            EXPECT_EQ (stateAfterOpening(), 3) << "a written file is read back";
        }
        else
        {
            EXPECT_FALSE (file.existsAsFile()) << "nothing written in place of " << c.name;
        }

        if (folder.isDirectory())
        {
            EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
        }

        setShortcutsEnabled (processor, false);
        EXPECT_EQ (processor.uiShortcutsEnabled.load(), 2);

        if (c.contentAfterWriteOn != nullptr)
        {
            EXPECT_EQ (file.loadFileAsString(), "0\n");
        }
    }

    // The devices the links pointed at are still devices.
    for (auto* device : { "/dev/null", "/dev/zero" })
    {
        struct stat info {};
        EXPECT_TRUE (::stat (device, &info) == 0 && S_ISCHR (info.st_mode)) << device;
    }
}

TEST_F (PreferenceFixture, AnUnwritableFolderKeepsItsFileAndAnUnreadableFileChangesNothing)
{
    ASSERT_TRUE (writeText (preferenceFile(), "0\n"));
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

    VortaneAudioProcessor processor;
    {
        ScopedUnprivileged unprivileged;

        if (unprivileged.wasRoot && ! unprivileged.dropped)
            GTEST_SKIP() << "cannot run as an unprivileged user";

        setShortcutsEnabled (processor, true);
    }

    EXPECT_EQ (processor.uiShortcutsEnabled.load(), 3);
    EXPECT_EQ (preferenceFile().loadFileAsString(), "0\n");
    EXPECT_TRUE (strayFiles().isEmpty());

    ASSERT_EQ (::chmod (preferenceFile().getFullPathName().toRawUTF8(), 0), 0);
    EXPECT_EQ (stateAfterOpening (true), 0);
}

TEST_F (PreferenceFixture, AStoredChoiceWinsOverAProjectSavedWithTheOtherOne)
{
    // A project saved with shortcuts off.
    juce::MemoryBlock savedOff;
    {
        VortaneAudioProcessor saving;
        saving.uiShortcutsEnabled.store (0);
        saving.getStateInformation (savedOff);
    }

    ASSERT_TRUE (writeText (preferenceFile(), "1\n"));

    VortaneAudioProcessor processor;
    processor.setStateInformation (savedOff.getData(), (int) savedOff.getSize());
    ASSERT_EQ (processor.uiShortcutsEnabled.load(), 0) << "restored before any editor opened";

    {
        VortaneAudioProcessorEditor editor (processor);
        EXPECT_EQ (processor.uiShortcutsEnabled.load(), 3);
        EXPECT_TRUE (editor.shortcutsButton.getToggleState());
    }

    processor.setStateInformation (savedOff.getData(), (int) savedOff.getSize());
    EXPECT_EQ (processor.uiShortcutsEnabled.load(), 3) << "the choice outlives a later restore";
}

TEST_F (PreferenceFixture, TheSwitchFollowsAcrossOpenEditorsOfOneFormatOnly)
{
    struct Instance
    {
        explicit Instance (juce::AudioProcessor::WrapperType type)
        {
            {
                uitest::ScopedWrapperType forced (type);
                processor = std::make_unique<VortaneAudioProcessor>();
            }
            editor = std::make_unique<VortaneAudioProcessorEditor> (*processor);
        }

        bool on() const { return (processor->uiShortcutsEnabled.load() & 1) != 0; }

        std::unique_ptr<VortaneAudioProcessor> processor;
        std::unique_ptr<VortaneAudioProcessorEditor> editor;
    };

    Instance first (juce::AudioProcessor::wrapperType_VST3), second (juce::AudioProcessor::wrapperType_VST3),
             lv2 (juce::AudioProcessor::wrapperType_LV2), standalone (juce::AudioProcessor::wrapperType_Standalone);

    first.editor->buttonClicked (&first.editor->shortcutsButton);
    EXPECT_FALSE (first.on());
    EXPECT_FALSE (second.on());
    EXPECT_EQ (second.processor->uiShortcutsEnabled.load(), 2);
    EXPECT_FALSE (second.editor->shortcutsButton.getToggleState()) << "its button follows";
    EXPECT_TRUE (lv2.on());
    EXPECT_TRUE (standalone.on());

    // In the Standalone only the clicked instance changes.
    standalone.editor->buttonClicked (&standalone.editor->shortcutsButton);
    EXPECT_FALSE (standalone.on());
    EXPECT_TRUE (lv2.on());
    EXPECT_FALSE (first.on());

    // A closed editor no longer hears the others.
    second.editor.reset();
    first.editor->buttonClicked (&first.editor->shortcutsButton);
    EXPECT_TRUE (first.on());
    EXPECT_FALSE (second.on());
}

namespace
{
struct RestoreFixtureBase : editortest::RealInputFixture
{
};
}

using RestoreFixture = uitest::OnEachDesktop<RestoreFixtureBase>;
VORTANE_ON_EACH_DESKTOP (RestoreFixture);

TEST_P (RestoreFixture, ARestoredSwitchShowsOnTheOpenEditorsButtonAndKeys)
{
    // No stored choice: a restored project sets the switch, and the open editor shows it.
    const auto projectWith = [] (int shortcuts)
    {
        VortaneAudioProcessor saving;
        saving.uiShortcutsEnabled.store (shortcuts);
        juce::MemoryBlock state;
        saving.getStateInformation (state);
        return state;
    };

    for (const auto on : { false, true })
    {
        SCOPED_TRACE (on ? "saved on" : "saved off");
        const auto saved = projectWith (on ? 1 : 0);
        processor.setStateInformation (saved.getData(), (int) saved.getSize());
        ASSERT_EQ (processor.uiShortcutsEnabled.load(), on ? 1 : 0);

        ASSERT_TRUE (testing_support::pumpUntil ([this, on] { return editor->shortcutsButton.getToggleState() == on; }));
        EXPECT_EQ (editor->shortcutsButton.customFill, on ? juce::Colour (0xffd368ac) : Palette::buttonFill);

        // The keys do what the button says.
        focusEditor();
        const auto bypassBefore = plain (bypassParameterId);
        EXPECT_EQ (used ('b'), on);
        EXPECT_EQ (plain (bypassParameterId) != bypassBefore, on);
    }
}
