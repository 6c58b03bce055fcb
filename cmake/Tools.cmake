# Command-line tools: the render host. Its hosting code is a library that the
# plug-in tests use too.

add_library(vortane_hosting STATIC
    "${PROJECT_SOURCE_DIR}/tools/render/HostedPlugin.cpp"
    "${PROJECT_SOURCE_DIR}/tools/render/RenderCommand.cpp"
    "${PROJECT_SOURCE_DIR}/tools/render/TestSignal.cpp")
target_link_libraries(vortane_hosting PUBLIC vortane_shared)

add_executable(vortane_render "${PROJECT_SOURCE_DIR}/tools/render/RenderHostMain.cpp")
target_link_libraries(vortane_render PRIVATE vortane_hosting)
