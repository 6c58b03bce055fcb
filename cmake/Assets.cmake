# Embedded resources: factory presets, images and fonts, compiled into the static
# library vortane_resources (namespace BinaryData). Resource order is the order of
# the SOURCES list below: presets in factory-table order, then images and fonts.

set(VORTANE_RESOURCE_DIR "${PROJECT_SOURCE_DIR}/resources")

# Fonts are committed with their licence text; their bytes are pinned here.
set(VORTANE_FONT_CHECKSUMS
    "JostBlack.ttf=c5af309532d111a8107b68379034994af6f12ae148fee6bdb5bbc379f9e9fbd0"
    "MontserratBold.ttf=7fa93d7daa5c2f881a6727229c211782de6b76008fbd6346b3d7664e8fc83f43"
    "MontserratLight.ttf=963d772c9c44b3c401b257d693ad26006fc7bd54215957d51356b40e36353f84"
    "MontserratMedium.ttf=cd161cba3a3cdcf68ad721920fcd164c87e7b7cc9e6bad510278c3fa378d91d2")

set(VORTANE_FONT_FILES)
foreach(entry IN LISTS VORTANE_FONT_CHECKSUMS)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 font_name)
    list(GET pair 1 expected_hash)
    set(font_file "${VORTANE_RESOURCE_DIR}/fonts/${font_name}")

    if(NOT EXISTS "${font_file}")
        message(FATAL_ERROR "Missing font ${font_file}")
    endif()

    file(SHA256 "${font_file}" actual_hash)
    if(NOT actual_hash STREQUAL expected_hash)
        message(FATAL_ERROR "Font ${font_name} has SHA-256 ${actual_hash}, expected ${expected_hash}")
    endif()

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${font_file}")
    list(APPEND VORTANE_FONT_FILES "${font_file}")
endforeach()

# Factory presets, one folder per category, in the order of the factory table.
set(VORTANE_PRESET_LIST "${VORTANE_RESOURCE_DIR}/presets/FactoryPresets.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VORTANE_PRESET_LIST}")
file(STRINGS "${VORTANE_PRESET_LIST}" VORTANE_PRESET_PATHS ENCODING UTF-8)

set(VORTANE_PRESET_FILES)
foreach(preset_path IN LISTS VORTANE_PRESET_PATHS)
    set(preset_file "${VORTANE_RESOURCE_DIR}/presets/${preset_path}")
    if(NOT EXISTS "${preset_file}")
        message(FATAL_ERROR "Missing factory preset ${preset_file}")
    endif()
    list(APPEND VORTANE_PRESET_FILES "${preset_file}")
endforeach()

list(LENGTH VORTANE_PRESET_FILES preset_count)
if(NOT preset_count EQUAL 139)
    message(FATAL_ERROR "Expected 139 factory presets in ${VORTANE_PRESET_LIST}, found ${preset_count}")
endif()

set(VORTANE_IMAGE_DIR "${VORTANE_RESOURCE_DIR}/images")

set(VORTANE_RESOURCE_FILES
    ${VORTANE_PRESET_FILES}
    "${VORTANE_IMAGE_DIR}/vortane_BG.png"
    "${VORTANE_IMAGE_DIR}/vortane_KNOB_BLUE.png"
    "${VORTANE_IMAGE_DIR}/vortane_KNOB_AZZURRO.png"
    "${VORTANE_IMAGE_DIR}/vortane_KNOB_SKYBLUE.png"
    "${VORTANE_IMAGE_DIR}/vortane_SLIDER_AZZURRO.png"
    "${VORTANE_IMAGE_DIR}/vortane_SLIDER_SKYBLUE.png"
    ${VORTANE_FONT_FILES}
    "${VORTANE_IMAGE_DIR}/VEVA_KNOB_WHITE.png")

juce_add_binary_data(vortane_resources
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES ${VORTANE_RESOURCE_FILES})

# juceaide's rule only depends on the file list; regenerate when any resource changes.
add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_vortane_resources/JuceLibraryCode/BinaryData1.cpp"
    APPEND
    DEPENDS ${VORTANE_RESOURCE_FILES})

set_target_properties(vortane_resources PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The art generator draws the committed PNGs in resources/images. Rebuild them with
# `cmake --build <build> --target vortane_art`, then commit the changed images.
add_executable(vortane_artgen "${PROJECT_SOURCE_DIR}/tools/artgen/ArtGenMain.cpp")
target_link_libraries(vortane_artgen PRIVATE vortane_shared)

add_custom_target(vortane_art
    COMMAND vortane_artgen "${VORTANE_RESOURCE_DIR}/images"
    DEPENDS vortane_artgen
    COMMENT "Drawing the editor images into resources/images"
    VERBATIM)
