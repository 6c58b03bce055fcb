# Unit tests in three binaries, each linking only what it tests: the engine's tests on the engine
# library alone (tests/engine), the engine through the processor's frame (tests/frame), and the
# processor and editor (tests/processor, tests/ui); then the plug-in tests that load the built
# VST3 and LV2.

include(GoogleTest)

# Counts allocations and locks in whichever test binary compiles it in.
set(VORTANE_REALTIME_GUARD "${PROJECT_SOURCE_DIR}/tests/support/RealtimeGuard.cpp")

add_library(vortane_test_main STATIC "${PROJECT_SOURCE_DIR}/tests/TestMain.cpp")
target_link_libraries(vortane_test_main PUBLIC vortane_juce_audio GTest::gtest)
target_include_directories(vortane_test_main PUBLIC "${PROJECT_SOURCE_DIR}")

file(GLOB_RECURSE VORTANE_ENGINE_TEST_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/engine/*.cpp")
add_executable(vortane_engine_tests ${VORTANE_ENGINE_TEST_SOURCES} ${VORTANE_REALTIME_GUARD})
target_link_libraries(vortane_engine_tests PRIVATE vortane_engine vortane_test_main)
gtest_discover_tests(vortane_engine_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)

file(GLOB_RECURSE VORTANE_FRAME_TEST_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/frame/*.cpp")
add_executable(vortane_frame_tests ${VORTANE_FRAME_TEST_SOURCES} ${VORTANE_REALTIME_GUARD})
target_link_libraries(vortane_frame_tests PRIVATE vortane_processor vortane_test_main)
target_precompile_headers(vortane_frame_tests PRIVATE ${VORTANE_FRAMEWORK_PCH} <gtest/gtest.h>)
gtest_discover_tests(vortane_frame_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)

file(GLOB_RECURSE VORTANE_UNIT_TEST_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/tests/processor/*.cpp"
    "${PROJECT_SOURCE_DIR}/tests/ui/*.cpp")

# The window tests' desktops (tests/ui/DesktopEnvironment.cpp) speak to the X server directly.
find_package(X11 REQUIRED)

add_executable(vortane_tests ${VORTANE_UNIT_TEST_SOURCES} ${VORTANE_REALTIME_GUARD}
               "${PROJECT_SOURCE_DIR}/tests/support/EditorRegistration.cpp")
target_link_libraries(vortane_tests PRIVATE vortane_shared vortane_test_main GTest::gmock X11::X11)
target_precompile_headers(vortane_tests PRIVATE ${VORTANE_FRAMEWORK_PCH} <gtest/gtest.h>)
gtest_discover_tests(vortane_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)

file(GLOB VORTANE_PLUGIN_TEST_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/plugin/*.cpp")
add_executable(vortane_plugin_tests ${VORTANE_PLUGIN_TEST_SOURCES})
target_link_libraries(vortane_plugin_tests PRIVATE vortane_hosting vortane_test_main)
target_compile_definitions(vortane_plugin_tests PRIVATE
    VORTANE_VST3_PATH="${VORTANE_VST3_BUNDLE}"
    VORTANE_LV2_PATH="${VORTANE_LV2_BUNDLE}")
add_dependencies(vortane_plugin_tests Vortane_VST3 Vortane_LV2)
gtest_discover_tests(vortane_plugin_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

# The engine's AVX2 copy (cmake/Engine.cmake). On a machine with AVX2 the tests above run it; the
# golden and reference tests run again on the plain copy, forced by the environment.
if(VORTANE_HAS_AVX2_COPY)
    foreach(suite IN ITEMS EngineAloneGolden VoiceReference WeaveReference GlobalReference OutputReference)
        add_test(NAME ${suite}.PlainPath COMMAND vortane_engine_tests --gtest_filter=${suite}.*)
        set_tests_properties(${suite}.PlainPath PROPERTIES ENVIRONMENT VORTANE_ENGINE_PATH=plain TIMEOUT 300)
    endforeach()
    foreach(suite IN ITEMS EngineGolden EngineDeterminism EngineFrame RealtimeSafety ZipperNoise ScratchSharing)
        add_test(NAME ${suite}.PlainPath COMMAND vortane_frame_tests --gtest_filter=${suite}.*)
        set_tests_properties(${suite}.PlainPath PROPERTIES ENVIRONMENT VORTANE_ENGINE_PATH=plain TIMEOUT 300)
    endforeach()

    # The engine's golden, reference and function tests again where the C library differs: the
    # engine's output must not depend on it. First as on a processor without FMA, whose C library
    # takes other builds of its functions (GLIBC_TUNABLES hides AVX2 and FMA from it; the engine
    # still chooses its own copy, and such a processor runs the plain one). Each binary's share.
    set(VORTANE_ENGINE_EXACTNESS_TESTS
        "EngineAloneGolden.*:VoiceReference.*:WeaveReference.*:GlobalReference.*:OutputReference.*:FeedbackChorus.*:ExactMath.*")
    set(VORTANE_FRAME_EXACTNESS_TESTS "EngineGolden.*:EngineDispatch.*")
    set(VORTANE_WITHOUT_FMA "GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA")
    foreach(path IN ITEMS avx2 plain)
        add_test(NAME EngineExactness.NoFma.${path} COMMAND vortane_engine_tests --gtest_filter=${VORTANE_ENGINE_EXACTNESS_TESTS})
        add_test(NAME EngineExactness.NoFma.Frame.${path} COMMAND vortane_frame_tests --gtest_filter=${VORTANE_FRAME_EXACTNESS_TESTS})
        set_tests_properties(EngineExactness.NoFma.${path} EngineExactness.NoFma.Frame.${path} PROPERTIES
                             ENVIRONMENT "VORTANE_ENGINE_PATH=${path};${VORTANE_WITHOUT_FMA}" TIMEOUT 600)
    endforeach()

    # Then under Debian 13's C library, through its own loader, with and without FMA.
    # scripts/install-deps fetches the library into .cache/debian13-libc; the build unpacks it here.
    file(GLOB VORTANE_DEBIAN13_LIBC "${PROJECT_SOURCE_DIR}/.cache/debian13-libc/libc6_*_amd64.deb")
    if(VORTANE_DEBIAN13_LIBC)
        list(GET VORTANE_DEBIAN13_LIBC 0 deb)
        set(libc_root "${CMAKE_BINARY_DIR}/debian13-libc")
        set(libc_dir "${libc_root}/usr/lib/x86_64-linux-gnu")
        add_custom_command(OUTPUT "${libc_dir}/ld-linux-x86-64.so.2"
                           COMMAND "${CMAKE_COMMAND}" -E rm -rf "${libc_root}"
                           COMMAND dpkg-deb -x "${deb}" "${libc_root}"
                           DEPENDS "${deb}"
                           COMMENT "Unpacking Debian 13's C library")
        add_custom_target(vortane_debian13_libc ALL DEPENDS "${libc_dir}/ld-linux-x86-64.so.2")

        set(through_debian13 "${libc_dir}/ld-linux-x86-64.so.2" --library-path "${libc_dir}")
        foreach(binary IN ITEMS engine frame)
            string(TOUPPER "${binary}" upper)
            set(command ${through_debian13} $<TARGET_FILE:vortane_${binary}_tests>
                        --gtest_filter=${VORTANE_${upper}_EXACTNESS_TESTS})
            set(name EngineExactness.Debian13Libc)
            if(binary STREQUAL frame)
                set(name ${name}.Frame)
            endif()
            foreach(path IN ITEMS avx2 plain)
                add_test(NAME ${name}.${path} COMMAND ${command})
                set_tests_properties(${name}.${path} PROPERTIES ENVIRONMENT VORTANE_ENGINE_PATH=${path} TIMEOUT 600)
            endforeach()
            add_test(NAME ${name}.NoFma.plain COMMAND ${command})
            set_tests_properties(${name}.NoFma.plain PROPERTIES
                                 ENVIRONMENT "VORTANE_ENGINE_PATH=plain;${VORTANE_WITHOUT_FMA}" TIMEOUT 600)
        endforeach()
    else()
        add_test(NAME EngineExactness.Debian13Libc
                 COMMAND "${CMAKE_COMMAND}" -E echo "Debian 13's libc6 is missing: run scripts/install-deps")
        set_tests_properties(EngineExactness.Debian13Libc PROPERTIES WILL_FAIL ON)
    endif()

    # No name the plain build shares may hold AVX code.
    add_test(NAME EngineCopy.SharesNoAvxCode
             COMMAND "${PROJECT_SOURCE_DIR}/scripts/check-avx2-copy" --sources "${PROJECT_SOURCE_DIR}"
                     $<TARGET_OBJECTS:vortane_engine_avx2>
             COMMAND_EXPAND_LISTS)

    # The whole engine on a processor without AVX (Intel Westmere), emulated: an AVX instruction
    # reached on the plain path stops it with SIGILL.
    find_program(VORTANE_QEMU_X86_64 qemu-x86_64)
    if(VORTANE_QEMU_X86_64)
        add_test(NAME EngineCopy.PlainPathOnWestmere
                 COMMAND "${VORTANE_QEMU_X86_64}" -cpu Westmere $<TARGET_FILE:vortane_engine_tests>
                         --gtest_filter=EngineAloneGolden.*)
        add_test(NAME EngineCopy.PlainPathOnWestmere.Frame
                 COMMAND "${VORTANE_QEMU_X86_64}" -cpu Westmere $<TARGET_FILE:vortane_frame_tests>
                         --gtest_filter=EngineGolden.*:EngineDispatch.*)
        set_tests_properties(EngineCopy.PlainPathOnWestmere.Frame PROPERTIES TIMEOUT 900)
    else()
        add_test(NAME EngineCopy.PlainPathOnWestmere
                 COMMAND "${CMAKE_COMMAND}" -E echo "qemu-x86_64 is missing: install qemu-user (scripts/install-deps)")
        set_tests_properties(EngineCopy.PlainPathOnWestmere PROPERTIES WILL_FAIL ON)
    endif()
    set_tests_properties(EngineCopy.PlainPathOnWestmere PROPERTIES TIMEOUT 900)
endif()

# vortane_engine_tests of a second build, as a packager might make it (CXXFLAGS=-march=x86-64-v3),
# where this processor runs it: scripts/test builds that target alone there.
set(VORTANE_ENGINE_TESTS_V3 "" CACHE FILEPATH "vortane_engine_tests of a build with -march=x86-64-v3, run by ctest here (scripts/test)")
if(VORTANE_ENGINE_TESTS_V3)
    foreach(path IN ITEMS avx2 plain)
        add_test(NAME EngineExactness.MarchV3.${path} COMMAND "${VORTANE_ENGINE_TESTS_V3}")
        set_tests_properties(EngineExactness.MarchV3.${path} PROPERTIES ENVIRONMENT VORTANE_ENGINE_PATH=${path} TIMEOUT 900)
    endforeach()
endif()
