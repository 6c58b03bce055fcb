# Google Benchmark binaries; run by bench/run, not by CI.

find_package(benchmark CONFIG QUIET)

file(GLOB VORTANE_BENCH_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/bench/*.cpp")

if(benchmark_FOUND AND VORTANE_BENCH_SOURCES)
    add_executable(vortane_bench ${VORTANE_BENCH_SOURCES})
    target_link_libraries(vortane_bench PRIVATE vortane_shared benchmark::benchmark)
endif()

# Many instances of one plug-in in one process (scripts/bench-peer).
add_executable(vortane_instances "${PROJECT_SOURCE_DIR}/bench/instances/InstancesMain.cpp")
target_link_libraries(vortane_instances PRIVATE vortane_hosting)
