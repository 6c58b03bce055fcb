# The plug-in: VST3, LV2 and Standalone on Linux; AU on macOS.

find_package(Threads REQUIRED)

set(VORTANE_FORMATS VST3 LV2 Standalone)
if(APPLE)
    list(APPEND VORTANE_FORMATS AU)
endif()

# Identity: hosts key saved projects on these. Never change them once shipped.
set(VORTANE_LV2_URI "https://vortane.org/plugins/vortane")

# The LV2 build step instantiates the plug-in to write its manifest. Our own build of
# JUCE's manifest helper keeps whatever the processor writes inside the build tree.
add_executable(juce_lv2_helper "${PROJECT_SOURCE_DIR}/tools/lv2helper/Lv2ManifestHelper.cpp")
target_include_directories(juce_lv2_helper PRIVATE $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(juce_lv2_helper PRIVATE VORTANE_LV2_HELPER_HOME="${CMAKE_BINARY_DIR}/lv2-helper-home")
target_link_libraries(juce_lv2_helper PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
set_target_properties(juce_lv2_helper PROPERTIES BUILD_WITH_INSTALL_RPATH ON)

juce_add_plugin(Vortane
    PRODUCT_NAME "vortane"
    COMPANY_NAME "nalvex"
    COMPANY_WEBSITE "https://vortane.org"
    BUNDLE_ID "org.vortane.vortane"
    VERSION "${PROJECT_VERSION}"
    PLUGIN_MANUFACTURER_CODE Vrtn
    PLUGIN_CODE Vrt1
    FORMATS ${VORTANE_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx Modulation
    AU_MAIN_TYPE kAudioUnitType_Effect
    LV2URI "${VORTANE_LV2_URI}")

# Debian's JUCE ignores LV2URI; the wrappers read this definition instead.
target_compile_definitions(Vortane PUBLIC JucePlugin_LV2URI="${VORTANE_LV2_URI}")

target_sources(Vortane PRIVATE "${PROJECT_SOURCE_DIR}/processor/PluginEntry.cpp")
target_link_libraries(Vortane PUBLIC vortane_shared)


set(VORTANE_VST3_BUNDLE "$<GENEX_EVAL:$<TARGET_PROPERTY:Vortane_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
set(VORTANE_LV2_BUNDLE "$<GENEX_EVAL:$<TARGET_PROPERTY:Vortane_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>")
