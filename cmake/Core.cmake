# The processor (vortane_processor) and the editor (vortane_ui), two static libraries on the
# engine (cmake/Engine.cmake) and the rest of JUCE's modules (cmake/Juce.cmake). The processor
# includes nothing of the editor: the plug-in registers the editor's factory
# (processor/PluginEntry.cpp). The plug-in, the tools, the window tests and the benchmarks link
# vortane_shared, both.

set(VORTANE_LIBRARY_PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden)

file(GLOB VORTANE_PROCESSOR_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/processor/*.cpp")
list(FILTER VORTANE_PROCESSOR_SOURCES EXCLUDE REGEX "/processor/PluginEntry\\.cpp$")
add_library(vortane_processor STATIC ${VORTANE_PROCESSOR_SOURCES})
target_include_directories(vortane_processor PUBLIC "${PROJECT_SOURCE_DIR}")
target_compile_definitions(vortane_processor PUBLIC VORTANE_VERSION_STRING="${PROJECT_VERSION}")
target_link_libraries(vortane_processor PUBLIC vortane_engine vortane_juce_gui vortane_resources)
set_target_properties(vortane_processor PROPERTIES ${VORTANE_LIBRARY_PROPERTIES})

file(GLOB_RECURSE VORTANE_UI_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/ui/*.cpp")
add_library(vortane_ui STATIC ${VORTANE_UI_SOURCES})
target_link_libraries(vortane_ui PUBLIC vortane_processor)
set_target_properties(vortane_ui PROPERTIES ${VORTANE_LIBRARY_PROPERTIES})

# Every source of the editor and of the window tests parses the framework's plug-in headers
# (through the processor's header): once per target, as a precompiled header.
set(VORTANE_FRAMEWORK_PCH <juce_audio_processors/juce_audio_processors.h> <juce_dsp/juce_dsp.h>)
target_precompile_headers(vortane_ui PRIVATE ${VORTANE_FRAMEWORK_PCH})

add_library(vortane_shared INTERFACE)
target_link_libraries(vortane_shared INTERFACE vortane_ui)
