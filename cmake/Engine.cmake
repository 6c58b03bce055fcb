# The audio engine: engine/, in the library vortane_engine, on JUCE's audio modules alone
# (vortane_juce_audio). It includes nothing of processor/ or ui/.
#
# The engine's AVX2 copy (engine/EngineTarget.h): on x86-64 every engine source but those listed
# below is compiled a second time with VORTANE_AVX2_COPY, into vortane_engine beside the plain
# build; engine/EngineDispatch.cpp chooses between the two at run time.
#
# Nothing is compiled with -mavx2: each source opens its own AVX2 region after its includes.
# -ffp-contract=off (on every target, cmake/Juce.cmake) keeps the compiler from fusing
# multiplies and adds, so that both copies give the same floats under any -march. The engine's
# sources are also compiled with -mno-fma: the plain copy then holds no fused instruction even
# where a packager's -march=x86-64-v3 enables them, and engine/EngineTarget.h stops a build of
# it that has __FMA__ defined all the same.

set(VORTANE_ENGINE_PLAIN_ONLY
    engine/Engine.cpp                        # the engine's frame-facing side, plain like the frame
    engine/LagrangeDelayLine.cpp             # preparation only
    engine/ScratchPool.cpp)                  # one pool for both copies

set(VORTANE_HAS_AVX2_COPY OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(VORTANE_HAS_AVX2_COPY ON)
endif()

file(GLOB VORTANE_ENGINE_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/engine/*.cpp")
set_property(SOURCE ${VORTANE_ENGINE_SOURCES} APPEND PROPERTY COMPILE_DEFINITIONS VORTANE_ENGINE_SOURCE=1)
if(VORTANE_HAS_AVX2_COPY)
    set_property(SOURCE ${VORTANE_ENGINE_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -mno-fma)
endif()

add_library(vortane_engine STATIC ${VORTANE_ENGINE_SOURCES})
target_include_directories(vortane_engine PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(vortane_engine PUBLIC vortane_juce_audio)

set(VORTANE_ENGINE_TARGET_PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    VISIBILITY_INLINES_HIDDEN ON
    CXX_VISIBILITY_PRESET hidden)
set_target_properties(vortane_engine PROPERTIES ${VORTANE_ENGINE_TARGET_PROPERTIES})

if(VORTANE_HAS_AVX2_COPY)
    set(VORTANE_ENGINE_COPY_SOURCES ${VORTANE_ENGINE_SOURCES})
    foreach(source IN LISTS VORTANE_ENGINE_PLAIN_ONLY)
        list(REMOVE_ITEM VORTANE_ENGINE_COPY_SOURCES "${PROJECT_SOURCE_DIR}/${source}")
    endforeach()

    add_library(vortane_engine_avx2 OBJECT ${VORTANE_ENGINE_COPY_SOURCES})
    target_include_directories(vortane_engine_avx2 PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(vortane_engine_avx2 PRIVATE vortane_juce_audio)
    target_compile_definitions(vortane_engine_avx2 PRIVATE VORTANE_AVX2_COPY=1)
    set_target_properties(vortane_engine_avx2 PROPERTIES ${VORTANE_ENGINE_TARGET_PROPERTIES})

    target_sources(vortane_engine PRIVATE $<TARGET_OBJECTS:vortane_engine_avx2>)
    set_property(SOURCE "${PROJECT_SOURCE_DIR}/engine/EngineDispatch.cpp"
        APPEND PROPERTY COMPILE_DEFINITIONS VORTANE_HAS_AVX2_COPY=1)
endif()
