#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace testing_support
{
/** <build folder>/screenshots/<topic>: where window and rendering tests leave their
    pictures for a person to look at (the test binaries live in the build folder). */
inline juce::File screenshotFolder (const juce::String& topic)
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory().getChildFile ("screenshots");

    if (topic.isNotEmpty())
        folder = folder.getChildFile (topic);

    folder.createDirectory();
    return folder;
}

/** Writes the picture as <topic folder>/<name>.png, replacing an older one. */
inline ::testing::AssertionResult writeScreenshot (const juce::Image& image, const juce::String& topic, const juce::String& name)
{
    const auto file = screenshotFolder (topic).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return ::testing::AssertionFailure() << "cannot write " << file.getFullPathName();

    return ::testing::AssertionSuccess();
}
}
