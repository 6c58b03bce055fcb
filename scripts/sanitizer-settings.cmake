# Injected by scripts/tsan and scripts/asan right after project(). The test binaries' allocation and lock
# counter (tests/support/RealtimeGuard.cpp) replaces malloc with the C library's allocator,
# which the sanitizers' own allocators cannot free; once every target exists, this build
# swaps it for counters that replace nothing.
function(vortane_sanitizer_swap_realtime_guard)
    foreach(target IN ITEMS vortane_tests vortane_frame_tests vortane_engine_tests)
        if(TARGET ${target})
            get_target_property(sources ${target} SOURCES)
            list(FILTER sources EXCLUDE REGEX "/tests/support/RealtimeGuard\\.cpp$")
            list(APPEND sources "${CMAKE_SOURCE_DIR}/scripts/sanitizer-support/RealtimeGuardCounters.cpp")
            set_property(TARGET ${target} PROPERTY SOURCES ${sources})
        endif()
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL vortane_sanitizer_swap_realtime_guard)
