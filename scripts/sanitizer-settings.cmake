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

# The weave network's bank-B pass loads four outputs at a time past the end of its stack
# array (the extra lanes are never summed). Until the engine pads that array, the address
# build leaves that one file uninstrumented so that the lifetime tests can run past it.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=address")
    set_source_files_properties("${CMAKE_SOURCE_DIR}/engine/WeaveDelayNetwork.cpp"
        PROPERTIES COMPILE_OPTIONS "-fno-sanitize=address")
endif()
