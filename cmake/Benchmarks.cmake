# Google Benchmark binaries; run by bench/run, not by CI.

find_package(benchmark CONFIG QUIET)

file(GLOB VORTANE_BENCH_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/bench/*.cpp")

if(benchmark_FOUND AND VORTANE_BENCH_SOURCES)
    add_executable(vortane_bench ${VORTANE_BENCH_SOURCES})
    target_link_libraries(vortane_bench PRIVATE vortane_shared benchmark::benchmark)
endif()
