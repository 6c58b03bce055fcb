// JUCE's LV2 manifest writer, run at build time on the freshly linked plug-in.
// It instantiates the processor, so HOME points into the build tree first:
// nothing the processor writes lands in the building user's folders.

#include <cstdlib>

#define main juceLv2ManifestMain
#include <juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp>
#undef main

int main (int argc, const char** argv)
{
    setenv ("HOME", VORTANE_LV2_HELPER_HOME, 1);
    return juceLv2ManifestMain (argc, argv);
}
