#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace nalvex::ui
{
/** While at least one of these lives, the framework's default look-and-feel answers every
    typeface question with the embedded faces. The framework resolves every font through
    the default look-and-feel, never a component's own, so this is what brings the embedded
    faces to text it draws with fonts of its own (popup menus, text fields, labels left at
    the default font).

    Every editor holds one. The first installs a shared look-and-feel as the default; the
    last puts back the one that was the default before, unless another was installed in
    the meantime, and deletes its own, so nothing of it outlasts the last editor.
    Message thread only. */
class EmbeddedTypefaceScope
{
public:
    EmbeddedTypefaceScope();
    ~EmbeddedTypefaceScope();

    /** The look-and-feel installed while a scope lives, or null. */
    static juce::LookAndFeel* getInstalledLook() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (EmbeddedTypefaceScope)
};
}
