// Runs every test with HOME pointing at a fresh temporary folder, so nothing a test
// does (presets, preference files) touches the real user's folders.

#include <cstdlib>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

int main (int argc, char** argv)
{
    const auto home = juce::File::createTempFile ("vortane-test-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    ::testing::InitGoogleTest (&argc, argv);
    const auto result = RUN_ALL_TESTS();

    home.deleteRecursively();
    return result;
}
