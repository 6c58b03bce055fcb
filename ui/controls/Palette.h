#pragma once

#include <juce_graphics/juce_graphics.h>

/** The shared colours of the user interface. Every entry is opaque; translucent
    variants are made where they are used. */
namespace Palette
{
inline const juce::Colour background      { 0xff1c1c1c };
inline const juce::Colour buttonFill      { 0xff2d2d2d };
inline const juce::Colour textDisabled    { 0xff6d6e71 };
inline const juce::Colour textOn          { 0xfff2f0e9 };
inline const juce::Colour toggleFill      { 0xff383838 };
inline const juce::Colour toggleFillHover { 0xff4c4c4c };
inline const juce::Colour dangerHover     { 0xffb84444 };
inline const juce::Colour accentPink      { 0xffea7993 };
inline const juce::Colour pinkAlt         { 0xffd367ac };
inline const juce::Colour accentMagenta   { 0xffd368ac };
inline const juce::Colour magentaAlt      { 0xffd864ac };
inline const juce::Colour red             { 0xffc01c2c };
inline const juce::Colour white           { 0xffffffff };
inline const juce::Colour textMuted       { 0xff8e8e8e };
inline const juce::Colour grey            { 0xff4c4c4c };
}
