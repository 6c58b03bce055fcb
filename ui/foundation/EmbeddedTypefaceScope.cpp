/*
 * Counts the living scopes in one shared state and swaps the default look-and-feel when the first
 * begins and the last ends. The scopes in between change only the count, so they may end in any
 * order. Both swaps clear the typeface cache, so that faces found under one look are not reused
 * under the other.
 */
#include "ui/foundation/EmbeddedTypefaceScope.h"

#include "ui/foundation/EmbeddedFonts.h"

namespace nalvex::ui
{
namespace
{
    /** The framework's own look, with the embedded faces for every font. */
    struct EmbeddedTypefaceLook final : juce::LookAndFeel_V4
    {
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
        {
            return embeddedTypefaceForFont (font);
        }
    };

    struct Installation
    {
        int scopes = 0;
        std::unique_ptr<EmbeddedTypefaceLook> look;
        // Weak, because the former default may be deleted while scopes live. It then reads as
        // null, which makes JUCE use its built-in default look.
        juce::WeakReference<juce::LookAndFeel> previous;
    };

    Installation& installation()
    {
        static Installation state;
        return state;
    }
}

EmbeddedTypefaceScope::EmbeddedTypefaceScope()
{
    auto& state = installation();

    if (state.scopes++ > 0)
        return;

    state.previous = &juce::LookAndFeel::getDefaultLookAndFeel();
    state.look = std::make_unique<EmbeddedTypefaceLook>();
    juce::LookAndFeel::setDefaultLookAndFeel (state.look.get());

    // Typefaces found for fonts before now came from the system.
    juce::Typeface::clearTypefaceCache();
}

EmbeddedTypefaceScope::~EmbeddedTypefaceScope()
{
    auto& state = installation();

    if (--state.scopes > 0)
        return;

    // Done before the look is deleted below, while it may still be the default.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == state.look.get())
        juce::LookAndFeel::setDefaultLookAndFeel (state.previous.get());

    state.look.reset();
    state.previous = nullptr;
    juce::Typeface::clearTypefaceCache();
}

juce::LookAndFeel* EmbeddedTypefaceScope::getInstalledLook() noexcept
{
    return installation().look.get();
}
}
