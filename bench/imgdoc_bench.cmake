# The images-to-PDF program's routines beside libtiff's tiff2pdf, on twenty A0 drawings.
zelrast_add_bench(imgdoc_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/imgdoc_bench.cpp
                  LIBS imgdoc $<TARGET_OBJECTS:zwsys> zel_files Threads::Threads)
