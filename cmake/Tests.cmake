# Unit tests (one binary) and plug-in tests that load the built VST3 and LV2.

include(GoogleTest)

file(GLOB_RECURSE VORTANE_UNIT_TEST_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/tests/processor/*.cpp"
    "${PROJECT_SOURCE_DIR}/tests/engine/*.cpp"
    "${PROJECT_SOURCE_DIR}/tests/ui/*.cpp")

add_library(vortane_test_main STATIC "${PROJECT_SOURCE_DIR}/tests/TestMain.cpp")
target_link_libraries(vortane_test_main PUBLIC vortane_shared GTest::gtest)

add_executable(vortane_tests ${VORTANE_UNIT_TEST_SOURCES})
target_link_libraries(vortane_tests PRIVATE vortane_test_main GTest::gmock)
gtest_discover_tests(vortane_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

file(GLOB VORTANE_PLUGIN_TEST_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/plugin/*.cpp")
add_executable(vortane_plugin_tests ${VORTANE_PLUGIN_TEST_SOURCES})
target_link_libraries(vortane_plugin_tests PRIVATE vortane_test_main vortane_hosting)
target_compile_definitions(vortane_plugin_tests PRIVATE
    VORTANE_VST3_PATH="${VORTANE_VST3_BUNDLE}"
    VORTANE_LV2_PATH="${VORTANE_LV2_BUNDLE}")
add_dependencies(vortane_plugin_tests Vortane_VST3 Vortane_LV2)
gtest_discover_tests(vortane_plugin_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

# The engine's AVX2 copy (cmake/EngineCopy.cmake). On a machine with AVX2 the tests above run
# it; the golden and reference tests run again on the plain copy, forced by the environment.
if(VORTANE_HAS_AVX2_COPY)
    foreach(suite IN ITEMS EngineGolden VoiceReference WeaveReference GlobalReference OutputReference
                           EngineDeterminism EngineFrame RealtimeSafety ZipperNoise)
        add_test(NAME ${suite}.PlainPath COMMAND vortane_tests --gtest_filter=${suite}.*)
        set_tests_properties(${suite}.PlainPath PROPERTIES ENVIRONMENT VORTANE_ENGINE_PATH=plain TIMEOUT 300)
    endforeach()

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
                 COMMAND "${VORTANE_QEMU_X86_64}" -cpu Westmere $<TARGET_FILE:vortane_tests>
                         --gtest_filter=EngineGolden.*:EngineDispatch.*)
    else()
        add_test(NAME EngineCopy.PlainPathOnWestmere
                 COMMAND "${CMAKE_COMMAND}" -E echo "qemu-x86_64 is missing: install qemu-user (scripts/install-deps)")
        set_tests_properties(EngineCopy.PlainPathOnWestmere PROPERTIES WILL_FAIL ON)
    endif()
    set_tests_properties(EngineCopy.PlainPathOnWestmere PROPERTIES TIMEOUT 900)
endif()
