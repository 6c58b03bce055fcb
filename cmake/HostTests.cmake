# Tests in real hosts, run by shell scripts under tests/hosts: the LV2 in jalv and
# jalv.gtk3 (under openbox), both formats in Ardour's headless Lua session tool, and the
# Standalone on JACK, on its own, through a user's session with real pointer and key
# events (under openbox), and for its interface size below the notice that its input is
# muted. Each starts its own JACK
# dummy server and X server; scripts/install-deps installs the hosts. Pictures go to <build>/screenshots/hosts.

add_executable(vortane_wav_levels "${PROJECT_SOURCE_DIR}/tests/hosts/WavLevels.cpp")
target_link_libraries(vortane_wav_levels PRIVATE vortane_shared)

add_executable(vortane_state_values "${PROJECT_SOURCE_DIR}/tests/hosts/StateValues.cpp")
target_link_libraries(vortane_state_values PRIVATE vortane_shared)

# JACK names a client's socket after the client alone, not its server, so clients of
# the same name on two private servers would still collide: these tests take turns.
# They carry the label real-host: `scripts/test -L real-host` runs them and nothing else.
function(vortane_add_host_test name timeout script)
    add_test(NAME ${name} COMMAND bash "${PROJECT_SOURCE_DIR}/tests/hosts/${script}" ${ARGN})
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${timeout}
        LABELS real-host
        RESOURCE_LOCK vortane_jack_clients
        ENVIRONMENT "VORTANE_HOST_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots/hosts")
endfunction()

vortane_add_host_test(HostJalv 180 jalv-test.sh
    "${VORTANE_LV2_BUNDLE}" "${VORTANE_LV2_URI}" "$<TARGET_FILE:vortane_wav_levels>")

vortane_add_host_test(HostArdour 420 ardour-test.sh
    "${VORTANE_VST3_BUNDLE}" "${VORTANE_LV2_BUNDLE}" "${VORTANE_LV2_URI}" "$<TARGET_FILE:vortane_state_values>")

vortane_add_host_test(HostStandalone 120 standalone-test.sh "$<TARGET_FILE:Vortane_Standalone>")

vortane_add_host_test(HostStandaloneScale 120 standalone-scale-test.sh "$<TARGET_FILE:Vortane_Standalone>")

vortane_add_host_test(HostStandaloneSession 180 standalone-session-test.sh
    "$<TARGET_FILE:Vortane_Standalone>" "$<TARGET_FILE:vortane_state_values>")
