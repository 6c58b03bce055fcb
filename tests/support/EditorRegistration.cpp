// Test binaries that show the editor register it before any test runs, as the plug-in's entry does.

#include "ui/editor/EditorFactory.h"

namespace
{
const bool editorRegistered = [] { useVortaneEditor(); return true; }();
}
