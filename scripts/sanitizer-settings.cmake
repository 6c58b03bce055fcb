# Injected by scripts/tsan and scripts/asan right after project(). The test binary's allocation and lock
# counter (tests/engine/RealtimeGuard.cpp) replaces malloc with the C library's allocator,
# which the sanitizers' own allocators cannot free; once every target exists, this build
# swaps it for counters that replace nothing.
function(vortane_sanitizer_swap_realtime_guard)
    if(TARGET vortane_tests)
        get_target_property(sources vortane_tests SOURCES)
        list(FILTER sources EXCLUDE REGEX "/tests/engine/RealtimeGuard\\.cpp$")
        list(APPEND sources "${CMAKE_SOURCE_DIR}/scripts/sanitizer-support/RealtimeGuardCounters.cpp")
        set_property(TARGET vortane_tests PROPERTY SOURCES ${sources})
    endif()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vortane_sanitizer_swap_realtime_guard)
