# Burning every entity of a drawing into the active scan (GBURN).  The plug-in's installer list
# comes with every library whose installer it names; the drawing's text uses the test SHX font.
if(TARGET host)
    zelrast_add_bench(rasterize_bench
        SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rasterize_bench.cpp
        LIBS host commands rasterize textrecog bridge interact frame PkgConfig::TIFF)
    zelrast_test_paths(rasterize_bench
        ZELRAST_SUPPORT_DIR "${ZELRAST_SUPPORT_DIR}"
        SHX_TEST_FONTS "${PROJECT_BINARY_DIR}/plugin/rasterize/shxfonts")
    add_dependencies(rasterize_bench frame_support shx_test_fonts)
endif()
