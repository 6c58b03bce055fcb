# JUCE and the project's own code, compiled once into one static library.
# The plug-in, the tools, the tests and the benchmarks all link vortane_shared.

add_library(vortane_core STATIC)

file(GLOB_RECURSE VORTANE_CORE_SOURCES CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/processor/*.cpp"
    "${PROJECT_SOURCE_DIR}/engine/*.cpp"
    "${PROJECT_SOURCE_DIR}/ui/*.cpp")
list(FILTER VORTANE_CORE_SOURCES EXCLUDE REGEX "/processor/PluginEntry\\.cpp$")
target_sources(vortane_core PRIVATE ${VORTANE_CORE_SOURCES})

target_include_directories(vortane_core PUBLIC "${PROJECT_SOURCE_DIR}")

# The engine's output is exact to the float maths written: no multiply and add fused into one
# rounding, whatever -march a packager adds. Public, so that everything that compiles engine code
# (the plug-ins, the tools, the tests and the benchmarks, all linking this library) keeps it too.
target_compile_options(vortane_core PUBLIC $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-ffp-contract=off>)

target_compile_definitions(vortane_core PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_JACK=1
    JUCE_JACK_CLIENT_NAME="${PROJECT_NAME}"
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    VORTANE_VERSION_STRING="${PROJECT_VERSION}")

# The modules are linked privately so that their sources are compiled here only;
# their include paths and definitions are re-exported through vortane_shared.
target_link_libraries(vortane_core
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_audio_devices
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        vortane_resources
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

set_target_properties(vortane_core PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden)

add_library(vortane_shared INTERFACE)
target_link_libraries(vortane_shared INTERFACE vortane_core)
target_include_directories(vortane_shared INTERFACE
    $<TARGET_PROPERTY:vortane_core,INCLUDE_DIRECTORIES>)
target_compile_definitions(vortane_shared INTERFACE
    $<TARGET_PROPERTY:vortane_core,COMPILE_DEFINITIONS>)
