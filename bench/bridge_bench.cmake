# Activating a scan as the drawing's active image beside libtiff decoding the same file.  The
# plug-in's installer list comes with every library whose installer it names.
if(TARGET host)
    zelrast_add_bench(bridge_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bridge_bench.cpp
        LIBS host commands rasterize textrecog bridge interact frame PkgConfig::TIFF)
    zelrast_test_paths(bridge_bench
        ZELRAST_SUPPORT_DIR "${ZELRAST_SUPPORT_DIR}")
    add_dependencies(bridge_bench frame_support)
endif()
