#include "processor/PresetLibrary.h"

#include "processor/ParameterIds.h"
#include "processor/SlotTree.h"
#include "processor/UntrustedXml.h"

namespace
{
    constexpr const char* lockedParameterIds[] { "level", "mix", "depth", "tilt" };

    juce::String withoutExtension (const juce::String& path)
    {
        if (path.endsWithIgnoreCase (PresetLibrary::presetExtension))
            return path.dropLastCharacters ((int) std::strlen (PresetLibrary::presetExtension));

        return path;
    }

    juce::ValueTree firstParamChildWithId (const juce::ValueTree& tree, const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.hasType ("PARAM") && child.getProperty ("id").toString() == id)
                return child;

        return {};
    }
}

PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState& parametersToUse, const juce::File& rootDirectory)
    : parameters (parametersToUse),
      rootDir (rootDirectory),
      factoryDir (rootDirectory.getChildFile ("Factory")),
      userDir (rootDirectory.getChildFile ("User"))
{
    rootDir.createDirectory();
    factoryDir.createDirectory();
    userDir.createDirectory();
}

juce::File PresetLibrary::getDefaultRootDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("nalvex")
               .getChildFile ("vortane")
               .getChildFile ("Presets");
}

juce::File PresetLibrary::childOfRoot (const juce::File& folder, const juce::String& relativePath) const
{
    // Joined as text: getChildFile would read a leading "~" as the home folder.
    const juce::File file (folder.getFullPathName() + "/" + relativePath);

    if (! file.isAChildOf (rootDir))
        return {};

    return file;
}

juce::File PresetLibrary::resolvePresetFile (const juce::String& presetPath) const
{
    auto path = presetPath.trim().replaceCharacter ('\\', '/');
    path = withoutExtension (path).trim();

    while (path.startsWithChar ('/'))
        path = path.substring (1);

    while (path.contains ("//"))
        path = path.replace ("//", "/");

    if (path.isEmpty() || path.contains ("..") || path.containsChar (':') || rootDir.getFullPathName().isEmpty())
        return {};

    const auto fileName = path + presetExtension;

    if (path.containsChar ('/'))
        return childOfRoot (rootDir, fileName);

    const auto user = childOfRoot (userDir, fileName);

    if (user.existsAsFile())
        return user;

    const auto factory = childOfRoot (factoryDir, fileName);

    if (factory.existsAsFile())
        return factory;

    return {};
}

juce::StringArray PresetLibrary::getAllPresetPaths() const
{
    juce::StringArray paths;

    for (const auto& file : rootDir.findChildFiles (juce::File::findFiles, true, "*.zav", juce::File::FollowSymlinks::noCycles))
    {
        const auto relative = withoutExtension (file.getRelativePathFrom (rootDir).replaceCharacter ('\\', '/'));

        if (relative.isNotEmpty() && relative.containsChar ('/'))
            paths.add (relative);
    }

    paths.sort (true);
    return paths;
}

bool PresetLibrary::loadPresetFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.isAChildOf (rootDir) || ! file.existsAsFile())
        return false;

    const auto xml = UntrustedXml::parseFile (file);

    if (xml == nullptr)
        return false;

    int count = 0;

    if (! collectParamValues (*xml, parameters, {}, count, {}))
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return false;

    tree.removeProperty ("isStateA", nullptr);

    if (! mergeLoadedParams (tree, parameters, {}))
        return false;

    ensureAllParams (tree);
    sanitiseParams (tree);

    const auto live = parameters.copyState();

    if (controlsLocked.load())
    {
        for (auto* id : lockedParameterIds)
        {
            removeParamChild (tree, id);

            if (const auto liveChild = firstParamChildWithId (live, id); liveChild.isValid())
                tree.appendChild (liveChild.createCopy(), nullptr);
        }
    }

    if (auto* bypass = parameters.getParameter (bypassParameterId))
        setParamChildValue (tree, bypassParameterId, (double) bypass->convertFrom0to1 (bypass->getValue()));

    parameters.replaceState (tree);
    return true;
}

void PresetLibrary::ensureAllParams (juce::ValueTree& tree) const
{
    ensureParam (tree, bypassParameterId);

    for (auto* id : slotParameterIds)
        ensureParam (tree, id);
}

void PresetLibrary::ensureParam (juce::ValueTree& tree, const juce::String& parameterId) const
{
    if (hasParam (tree, parameterId))
        return;

    if (auto* parameter = parameters.getParameter (parameterId))
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", parameterId, nullptr);
        child.setProperty ("value", defaultPlainValue (*parameter), nullptr);
        tree.appendChild (child, nullptr);
    }
}

void PresetLibrary::sanitiseParams (juce::ValueTree& tree) const
{
    sanitiseParamValues (parameters, tree);
}

bool PresetLibrary::hasParam (const juce::ValueTree& tree, const juce::String& parameterId)
{
    for (const auto& child : tree)
    {
        if (child.hasType ("PARAM") && child.getProperty ("id").toString() == parameterId)
            return true;

        if (hasParam (child, parameterId))
            return true;
    }

    return false;
}
