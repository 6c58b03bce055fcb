#pragma once

#include <BinaryData.h>

/** Finds a compiled-in resource by its resource name; when the name is unknown,
    also accepts a resource's original file name ignoring case.
    Returns null with size 0 when nothing matches. */
const char* findEmbeddedResource (const char* resourceName, int& size) noexcept;
