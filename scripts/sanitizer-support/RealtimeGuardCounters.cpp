// Stands in for the test binary's allocation and lock counter in the sanitizer builds:
// that counter replaces malloc with the C library's own, which the sanitizer's allocator
// cannot free. Here nothing is replaced and nothing is counted.

#include "tests/support/RealtimeGuard.h"

namespace RealtimeGuard
{
Scope::Scope() noexcept {}
Scope::~Scope() noexcept {}

Counts counts() noexcept { return {}; }
void clear() noexcept {}
}
