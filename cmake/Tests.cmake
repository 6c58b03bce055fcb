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
