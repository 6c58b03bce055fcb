/*
 * Counts memory allocations and lock calls made by a thread while it has a Scope open, so that
 * tests can check code that must do neither. It defines the malloc family, the pthread lock
 * functions and the global new and delete operators for the whole program; each counting version
 * notes the call and passes it on to the real one. Counters and depth belong to the thread, so
 * other threads' work doesn't disturb a measurement. Releasing memory isn't counted.
 */
#include "tests/support/RealtimeGuard.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

// The C library's own names for its allocator. Calling them avoids coming back into the
// replacements below, and needs no dlsym lookup, which may itself allocate.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
// Number of Scopes open on this thread; calls are counted only while it is above zero. Plain
// integers with constant starting values need no construction, so malloc can use them at any time.
thread_local int depth = 0;
thread_local uint64_t allocations = 0;
thread_local uint64_t locks = 0;

// Must not allocate or lock itself, as it runs inside malloc. It notes the request, so a failed
// allocation counts too.
inline void noteAllocation() noexcept
{
    if (depth > 0)
        ++allocations;
}

inline void noteLock() noexcept
{
    if (depth > 0)
        ++locks;
}

// RTLD_NEXT searches the libraries loaded after this program, which finds the real function; a
// normal lookup would find the replacement here and call it without end.
template <typename Fn>
Fn next (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}

// Zero bytes become one: new must return a non-null pointer, while malloc (0) may return null,
// which would be taken for lack of memory. Calling __libc_malloc directly also keeps one new from
// counting twice.
void* allocateOrThrow (std::size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Blocks from __libc_memalign are released with __libc_free like any others, so the aligned
// deletes need no path of their own.
void* allocateAlignedOrThrow (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    if (auto* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
}

namespace RealtimeGuard
{
// Scopes nest: with two open, closing the inner one leaves a depth of 1 and counting goes on. A
// Scope must end on the thread that opened it, since the depth is the thread's own.
Scope::Scope() noexcept  { ++depth; }
Scope::~Scope() noexcept { --depth; }

// The calling thread's totals since its last clear, not those of the latest Scope alone.
Counts counts() noexcept { return { allocations, locks }; }

// Leaves the depth alone, so counting continues if a Scope is open.
void clear() noexcept
{
    allocations = 0;
    locks = 0;
}
}

//==============================================================================
// The malloc family (JUCE's HeapBlock calls it directly). free is left alone.
extern "C"
{
void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    noteAllocation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

// Reports failure through its return value and leaves the result pointer as it was.
int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    // The alignment must be a power of two and at least the size of a pointer. For 24, 24 & 23 is
    // 16, not 0, so it is refused. The call has been counted by then.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

//==============================================================================
int pthread_mutex_lock (pthread_mutex_t* m)
{
    // Looked up once, on the first call, and kept for later ones. The other lock functions do the
    // same.
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
    noteLock();
    return real (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static const auto real = next<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
    // Counts the attempt, whether or not the lock is obtained.
    noteLock();
    return real (m);
}

int pthread_mutex_timedlock (pthread_mutex_t* m, const struct timespec* t)
{
    static const auto real = next<int (*) (pthread_mutex_t*, const struct timespec*)> ("pthread_mutex_timedlock");
    noteLock();
    return real (m, t);
}

int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_rdlock");
    noteLock();
    return real (l);
}

int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    static const auto real = next<int (*) (pthread_rwlock_t*)> ("pthread_rwlock_wrlock");
    noteLock();
    return real (l);
}
}

//==============================================================================
void* operator new (std::size_t size)                                        { return allocateOrThrow (size); }
void* operator new[] (std::size_t size)                                      { return allocateOrThrow (size); }
// The nothrow forms return null on failure instead of throwing, so they go to the C library
// directly.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept        { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept      { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (std::size_t size, std::align_val_t a)                    { return allocateAlignedOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                  { return allocateAlignedOrThrow (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { noteAllocation(); return __libc_memalign ((size_t) a, size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_memalign ((size_t) a, size == 0 ? 1 : size); }

// Each form of new above takes its memory from the C library's heap, so each delete can end in
// __libc_free. Size and alignment are ignored, as the heap keeps its own record of a block. If one
// form were left to the standard library, the pairing would no longer be certain.
void operator delete (void* p) noexcept                                      { __libc_free (p); }
void operator delete[] (void* p) noexcept                                    { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept                         { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept                       { __libc_free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept               { __libc_free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept             { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept                    { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                  { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept       { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept     { __libc_free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept   { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { __libc_free (p); }
