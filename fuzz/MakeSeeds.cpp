// Writes the seed corpora of the fuzz targets: saved states in each input form of the state
// target, preset files (the installed factory presets plus a browser-saved one) and preset
// names.
// Usage: fuzz_seeds <corpus folder>

#include "fuzz/FuzzSupport.h"

namespace
{
// Puts one input for a fuzz target into a file, replacing what a file of that name held. The
// selector becomes the first byte, which tells the state target which input form follows; 0xff
// means no such byte, for targets that take the data from its first byte on.
void writeSeed (const juce::File& folder, const juce::String& name, uint8_t selector, const void* data, size_t size)
{
    juce::MemoryOutputStream out;

    if (selector != 0xff)
        out.writeByte ((char) selector);

    out.write (data, size);
    folder.getChildFile (name).replaceWithData (out.getData(), out.getDataSize());
}

// Saves the processor's state once and derives all three forms from that blob, so the seeds of one
// name describe the same state. The state must hold STATE_A and BASELINE_A children, whose text is
// read as base64.
void writeStateSeeds (VortaneAudioProcessor& p, const juce::File& folder, const juce::String& name)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    writeSeed (folder, name + "-raw", 0, blob.getData(), blob.getSize());

    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    const auto text = xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    writeSeed (folder, name + "-text", 1, text.toRawUTF8(), text.getNumBytesAsUTF8());

    juce::MemoryBlock snapshot, baseline;
    snapshot.fromBase64Encoding (xml->getChildByName ("STATE_A")->getAllSubText());
    baseline.fromBase64Encoding (xml->getChildByName ("BASELINE_A")->getAllSubText());

    const auto snapshotXml = juce::AudioProcessor::getXmlFromBinary (snapshot.getData(), (int) snapshot.getSize());
    juce::MemoryOutputStream parts;
    parts << snapshotXml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The zero byte ends the snapshot's text, which holds none itself; the baseline after it is
    // binary and may contain zeros.
    parts.writeByte (0);
    parts.write (baseline.getData(), baseline.getSize());
    writeSeed (folder, name + "-parts", 2, parts.getData(), parts.getDataSize());
}
}

/** Scripts of the session target (see SessionFuzzer.cpp): a rate, a block size and a layout,
    then steps. */
void writeSessionSeeds (const juce::File& folder, const juce::MemoryBlock& state)
{
    folder.createDirectory();

    // Writes step 1, process a block: the sample count with its high byte first, then the source
    // byte. The count is taken modulo the block size plus one, so it must not exceed the prepared
    // size to survive unchanged.
    const auto block = [] (juce::MemoryOutputStream& out, int samples, int source)
    {
        out.writeByte (1);
        out.writeByte ((char) (samples >> 8));
        out.writeByte ((char) (samples & 0xff));
        out.writeByte ((char) source);
    };

    // Bit 0 picks the generated signal instead of raw floats, and the bits from 2 up index the
    // level table. Level 5 gives 21, and 21 >> 2 is 5 again, the largest float. Bit 1 stays clear;
    // setting it sends the block through the host's bypass.
    const auto sine = [] (int level) { return (level << 2) | 1; };

    for (int layout = 0; layout < 3; ++layout)
    {
        // A block at the largest float between ordinary ones, bypassed now and then.
        juce::MemoryOutputStream out;
        // Rate index 1 is 48000 Hz, and the size bytes 2 and 0 give 1 + 512 = 513, enough for
        // blocks of 512.
        out.writeByte (1);
        out.writeByte (2);
        out.writeByte (0);
        out.writeByte ((char) layout);

        block (out, 512, sine (0));
        block (out, 512, sine (5));
        block (out, 512, sine (0) | 2);
        block (out, 512, sine (4));

        // Ordinary blocks follow so that anything the huge levels left behind in the processor can
        // still reach a checked output. The 12 blocks take 6144 samples, within the target's 16384
        // per input.
        for (int i = 0; i < 8; ++i)
            block (out, 512, sine (0));

        writeSeed (folder, "burst-" + juce::String (layout), 0xff, out.getData(), out.getDataSize());
    }

    // Every parameter at a value hosts get wrong, then audio.
    {
        juce::MemoryOutputStream out;
        out.writeByte (5);
        out.writeByte (0);
        out.writeByte (64);
        out.writeByte (0);

        for (int p = 0; p < 39; ++p)
        {
            // Five bytes make one step: set parameter, its index, kind 2 for the awkward table,
            // the table entry, and an even byte to notify the host. Parameter 15 gets entry 5, a
            // NaN. These 39 steps and the two blocks stay below the limit of 64.
            out.writeByte (0);
            out.writeByte ((char) p);
            out.writeByte (2);
            out.writeByte ((char) (p % 10));
            out.writeByte (0);
        }

        block (out, 64, sine (3));
        block (out, 64, sine (0));
        writeSeed (folder, "awkward-values", 0xff, out.getData(), out.getDataSize());
    }

    // A saved state restored between blocks, then saved and restored again.
    {
        juce::MemoryOutputStream out;
        out.writeByte (0);
        out.writeByte (1);
        out.writeByte (0);
        out.writeByte (2);
        block (out, 256, sine (1));
        out.writeByte (2);
        // The length goes in two bytes, and the reader takes at most 8192; the rest of a longer
        // state would be read as steps.
        out.writeByte ((char) (state.getSize() >> 8));
        out.writeByte ((char) (state.getSize() & 0xff));
        out.write (state.getData(), state.getSize());
        // An even byte after the chunk restores it as raw bytes, not as a document's text.
        out.writeByte (0);
        block (out, 256, sine (1));
        out.writeByte (3);
        block (out, 256, sine (2));
        writeSeed (folder, "state-between-blocks", 0xff, out.getData(), out.getDataSize());
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
        return 1;

    const auto scratch = fuzzsupport::makeScratchFolder();
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto stateFolder = corpus.getChildFile ("state");
    const auto presetFolder = corpus.getChildFile ("preset");
    stateFolder.createDirectory();
    presetFolder.createDirectory();
    juce::MemoryBlock stateSeed;

    {
        VortaneAudioProcessor p (scratch.getChildFile ("presets"));
        writeStateSeeds (p, stateFolder, "default");
        // Taken before the edits below, so the session seed restores the default state.
        p.getStateInformation (stateSeed);

        p.parameters.getParameter ("mix")->setValueNotifyingHost (0.3f);
        // Called directly because no message loop runs here to deliver the update.
        p.handleAsyncUpdate();
        p.selectSlotB();
        p.parameters.getParameter ("spaceOne")->setValueNotifyingHost (0.8f);
        p.setSlotPresetInfo (1, "User/Seed", 3, true, std::vector<float> (numSlotParameters, 0.5f));
        p.parameters.getParameter ("bypassOn")->setValueNotifyingHost (1.0f);
        p.presetLibrary->controlsLocked = false;
        writeStateSeeds (p, stateFolder, "edited");

        // The parameter tree alone in the binary wrapping, a raw state that getStateInformation
        // did not build.
        const auto bare = p.parameters.copyState().createXml();
        juce::MemoryBlock bareBlob;
        juce::AudioProcessor::copyXmlToBinary (*bare, bareBlob);
        writeSeed (stateFolder, "bare-raw", 0, bareBlob.getData(), bareBlob.getSize());

        int index = 0;

        for (const auto& file : p.presetLibrary->rootDir.findChildFiles (juce::File::findFiles, true, "*.zav"))
        {
            juce::MemoryBlock content;
            file.loadFileAsData (content);
            writeSeed (presetFolder, "factory-" + juce::String (index++), 0xff, content.getData(), content.getSize());
        }

        // Copied after the edits, so it carries the bypass switched on, which the preset target
        // requires a load to leave alone.
        const auto saved = p.parameters.copyState().createXml()->toString();
        writeSeed (presetFolder, "saved", 0xff, saved.toRawUTF8(), saved.getNumBytesAsUTF8());
    }

    writeSessionSeeds (corpus.getChildFile ("session"), stateSeed);

    const auto nameFolder = corpus.getChildFile ("presetname");
    nameFolder.createDirectory();
    int nameIndex = 0;

    // Covers blanks, forbidden characters, repeated extensions, reserved device names, dots,
    // control characters, composed and combining accents, and a 40-character name.
    for (const auto* name : { "My Preset", "  Lead: Vox/Dry?  ", "Pad.zav.zav", "Pad.ZAV", "con", "Com1.x", "CON .x", ".hidden",
                              "a..b", "Pad. . .", "A\tB\nC", "\xc3\x84therisch \xe2\x9c\x93", "e\xcc\x81t\xc3\xa9",
                              "0123456789012345678901234567890123456789", "~home", "..." })
        writeSeed (nameFolder, "name-" + juce::String (nameIndex++), 0xff, name, std::strlen (name));

    scratch.deleteRecursively();
    return 0;
}
