// JUCE's LV2 manifest writer, run at build time on the freshly linked plug-in.
// It instantiates the processor, so HOME points into the build tree first:
// nothing the processor writes lands in the building user's folders. It needs no screen:
// DISPLAY names none, since JUCE tries ":0.0" when DISPLAY is empty and a build machine's
// first X server may belong to someone else (or go away while the writer uses it).
// The writer gives the maintainer an empty e-mail address ("foaf:mbox <>") when the plug-in
// names none; that line is left out of dsp.ttl afterwards.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#define main juceLv2ManifestMain
#include <juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp>
#undef main

namespace
{
    /** Removes every line that is only an empty foaf:mbox from the dsp.ttl beside the library. */
    bool dropEmptyMailbox (const std::string& libraryPath)
    {
        const auto slash = libraryPath.find_last_of ('/');
        const auto ttl = (slash == std::string::npos ? std::string() : libraryPath.substr (0, slash + 1)) + "dsp.ttl";

        std::ifstream in (ttl);

        if (! in)
            return false;

        std::ostringstream kept;
        std::string line;

        while (std::getline (in, line))
            if (line.find_first_not_of ('\t') == std::string::npos || line.substr (line.find_first_not_of ('\t')) != "foaf:mbox <> ;")
                kept << line << '\n';

        in.close();
        std::ofstream out (ttl, std::ios::trunc);
        out << kept.str();
        return static_cast<bool> (out);
    }
}

int main (int argc, const char** argv)
{
    setenv ("HOME", VORTANE_LV2_HELPER_HOME, 1);
    setenv ("DISPLAY", "none", 1);

    const auto result = juceLv2ManifestMain (argc, argv);

    if (result != 0 || argc < 2)
        return result;

    return dropEmptyMailbox (argv[1]) ? 0 : 1;
}
