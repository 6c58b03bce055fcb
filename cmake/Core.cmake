# The processor and the editor, in the static library vortane_core, on the engine
# (cmake/Engine.cmake) and the rest of JUCE's modules (cmake/Juce.cmake). The plug-in, the tools,
# the tests and the benchmarks link vortane_shared.

add_library(vortane_core STATIC)

file(GLOB_RECURSE VORTANE_CORE_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/processor/*.cpp"
    "${PROJECT_SOURCE_DIR}/ui/*.cpp")
list(FILTER VORTANE_CORE_SOURCES EXCLUDE REGEX "/processor/PluginEntry\\.cpp$")
target_sources(vortane_core PRIVATE ${VORTANE_CORE_SOURCES})

target_include_directories(vortane_core PUBLIC "${PROJECT_SOURCE_DIR}")
target_compile_definitions(vortane_core PUBLIC VORTANE_VERSION_STRING="${PROJECT_VERSION}")
target_link_libraries(vortane_core PUBLIC vortane_engine vortane_juce_gui vortane_resources)

set_target_properties(vortane_core PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden)

add_library(vortane_shared INTERFACE)
target_link_libraries(vortane_shared INTERFACE vortane_core)
