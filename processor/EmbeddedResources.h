#pragma once

#include <array>

#include <BinaryData.h>

/** Finds a compiled-in resource by its resource name; when the name is unknown,
    also accepts a resource's original file name ignoring case.
    Returns null with size 0 when nothing matches. */
const char* findEmbeddedResource (const char* resourceName, int& size) noexcept;

/** One carried factory preset: its resource name and its path below the preset root. */
struct FactoryPresetEntry
{
    const char* resourceName;
    const char* relativePath;
};

inline constexpr int numFactoryPresets = 139;

/** Every carried factory preset, in resource order; "Factory/Default.zav" comes last. */
extern const std::array<FactoryPresetEntry, numFactoryPresets> factoryPresetTable;
