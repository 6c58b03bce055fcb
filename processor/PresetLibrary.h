#pragma once

/** Knows the preset folders and reads preset files into the parameter tree. */
class PresetLibrary
{
public:
    PresetLibrary() = default;
};
