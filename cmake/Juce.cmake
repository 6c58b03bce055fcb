# JUCE's modules, each compiled once per build: the four the engine uses into vortane_juce_audio,
# the others (events, graphics, windows, plug-in hosting, devices) into vortane_juce_gui.
#
# A JUCE module is an interface library whose sources every target linking it compiles again.
# Here each module's sources are taken off its interface and compiled into one of the two
# libraries, so that any target may link the modules (publicly, for their include paths and
# definitions) without compiling them a second time.

# What every target that includes JUCE shares: one configuration of its headers.
add_library(vortane_juce_config INTERFACE)
target_compile_definitions(vortane_juce_config INTERFACE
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
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# The engine's output is exact to the float maths written: no multiply and add fused into one
# rounding, whatever -march a packager adds. On every target, so that everything that compiles
# engine code (the plug-ins, the tools, the tests and the benchmarks) keeps it too.
target_compile_options(vortane_juce_config INTERFACE $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-ffp-contract=off>)
target_link_libraries(vortane_juce_config INTERFACE
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)

# Compiles the modules' sources into target and links the modules publicly.
function(vortane_compile_juce_modules target)
    foreach(module IN LISTS ARGN)
        get_target_property(module_sources ${module} INTERFACE_SOURCES)
        if(module_sources)
            target_sources(${target} PRIVATE ${module_sources})
        endif()
        set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
        target_link_libraries(${target} PUBLIC juce::${module})
    endforeach()

    target_link_libraries(${target} PUBLIC vortane_juce_config)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        VISIBILITY_INLINES_HIDDEN ON
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden)
endfunction()

add_library(vortane_juce_audio STATIC)
vortane_compile_juce_modules(vortane_juce_audio juce_core juce_audio_basics juce_audio_formats juce_dsp)

add_library(vortane_juce_gui STATIC)
vortane_compile_juce_modules(vortane_juce_gui
    juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_processors juce_audio_devices juce_audio_utils)
target_link_libraries(vortane_juce_gui PUBLIC vortane_juce_audio juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
