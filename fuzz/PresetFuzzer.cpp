// The preset loader over arbitrary file contents, and the preset resolver over the same bytes
// read as a path: a refused file changes nothing, an accepted one leaves every parameter
// legal, the bypass never changes, the lock holds, and no resolved path leaves the root.

#include "fuzz/FuzzSupport.h"
#include "processor/UntrustedXml.h"

using namespace fuzzsupport;

namespace
{
struct Fixture
{
    juce::File scratch = makeScratchFolder();
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<VortaneAudioProcessor> processor = std::make_unique<VortaneAudioProcessor> (scratch.getChildFile ("presets"));
    juce::File file = processor->presetLibrary->userDir.getChildFile ("Fuzz.zav");
};

Fixture& fixture()
{
    static auto* instance = new Fixture();
    return *instance;
}

void checkResolver (PresetLibrary& library, const uint8_t* data, size_t size)
{
    if (std::memchr (data, 0, size) != nullptr || ! UntrustedXml::isValidUtf8 (data, size))
        return;

    const auto path = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    const auto resolved = library.resolvePresetFile (path);

    if (resolved != juce::File())
    {
        check (resolved.isAChildOf (library.rootDir), "a resolved preset lies outside the root");
        check (! resolved.getFullPathName().contains ("/../"), "a resolved preset path climbs out");
    }
}
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    auto& library = *f.processor->presetLibrary;

    checkResolver (library, data, size);

    const auto locked = (size & 1) != 0;
    library.controlsLocked = locked;

    const auto before = normalisedValues (*f.processor);
    f.file.replaceWithData (data, size);

    const std::scoped_lock lock (f.processor->stateMutex);
    const auto loaded = library.loadPresetFile (f.file);
    const auto after = normalisedValues (*f.processor);

    checkParameters (*f.processor);
    check (after.at ("bypassOn") == before.at ("bypassOn"), "a preset changed the bypass");

    if (! loaded)
        check (after == before, "a refused preset changed parameters");

    if (locked)
        for (auto* id : { "level", "mix", "depth", "tilt" })
            check (after.at (id) == before.at (id), "a locked control changed");

    return 0;
}
