# Text recognition: word correction over Debian's American English word list, beside a plain
# edit-distance scan of the same list; the character classifier's matching, beside a plain
# floating-point correlation of the same patterns; drawing labels read by the recognition
# engine with the project's data, beside libtesseract on the same pictures; the orientation
# agreement of the engine on sheets of 1,000 and 16,000 characters.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract)
zelrast_add_bench(ocr_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ocr_bench.cpp
                  LIBS ocr zel_labelocr PkgConfig::TESSERACT PkgConfig::LEPT)
zelrast_test_paths(ocr_bench
    ZELRAST_OCR_DATA "${ZELRAST_OCR_DATA_DIR}")
# the orientation agreement is the engine's own stage
target_include_directories(ocr_bench PRIVATE ${CMAKE_SOURCE_DIR}/ocr/source)
add_dependencies(ocr_bench ocr_data)
# The recognition engine's cutting of characters beside Leptonica's connected components.
zelrast_add_bench(ocrtext_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ocrtext_bench.cpp
                  LIBS ocr PkgConfig::LEPT)
