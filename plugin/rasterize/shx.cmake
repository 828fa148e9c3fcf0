# SHX fonts: the project's shape compiler (a build tool, as pmtbuild is for the prompts), the
# test fonts it compiles from the descriptions under tests/shxfonts, and the tests of the
# font reader and the shape interpreter.  Included by this folder's CMakeLists.txt.
add_library(rasterize_shxsrc STATIC ${CMAKE_CURRENT_LIST_DIR}/tools/shxsource.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/tools/shxhershey.cpp)
target_include_directories(rasterize_shxsrc PUBLIC ${CMAKE_CURRENT_LIST_DIR}/tools
                                                   ${CMAKE_CURRENT_LIST_DIR}/include)
add_executable(shxbuild ${CMAKE_CURRENT_LIST_DIR}/tools/shxbuild.cpp)
target_link_libraries(shxbuild PRIVATE rasterize_shxsrc)

# Every description becomes a font of the same relative name in the build tree; the fallback
# folder holds "simplex.shx", the malformed folder the fonts that are wrong on purpose.
set(SHX_FONT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/shxfonts)
set(SHX_TEST_FONTS ${CMAKE_CURRENT_BINARY_DIR}/shxfonts)
file(GLOB_RECURSE shx_descriptions CONFIGURE_DEPENDS ${SHX_FONT_SOURCES}/*.shxd)
set(shx_fonts)
foreach(description ${shx_descriptions})
    file(RELATIVE_PATH relative ${SHX_FONT_SOURCES} ${description})
    string(REGEX REPLACE "\\.shxd$" ".shx" relative ${relative})
    set(font ${SHX_TEST_FONTS}/${relative})
    get_filename_component(folder ${font} DIRECTORY)
    add_custom_command(
        OUTPUT ${font}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
        COMMAND shxbuild ${description} ${font}
        DEPENDS shxbuild ${description}
        COMMENT "Compiling test font ${relative}")
    list(APPEND shx_fonts ${font})
endforeach()
# Outline twins ("<font>.pfb") lie beside their fonts: only their presence is read.
file(GLOB shx_twins CONFIGURE_DEPENDS ${SHX_FONT_SOURCES}/*.pfb)
foreach(twin ${shx_twins})
    get_filename_component(name ${twin} NAME)
    add_custom_command(
        OUTPUT ${SHX_TEST_FONTS}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${twin} ${SHX_TEST_FONTS}/${name}
        DEPENDS ${twin}
        COMMENT "Copying outline twin ${name}")
    list(APPEND shx_fonts ${SHX_TEST_FONTS}/${name})
endforeach()
add_custom_target(shx_test_fonts ALL DEPENDS ${shx_fonts})

# The fonts the host ships, in the fonts folder beside the host program (which puts it on its
# support path): the standard text fonts made from the Hershey stroke fonts of Debian's
# hershey-fonts-data (each with the Cyrillic letters under their Unicode numbers), and the
# Japanese bigfont from its Japanese set.  Each row: the font's name, then the Hershey set it
# is made from.
set(HERSHEY_FONT_DIR /usr/share/hershey-fonts CACHE PATH "the Hershey stroke fonts (.jhf)")
set(HOST_TEXT_FONTS
    txt:futural simplex:rowmans romans:rowmans romand:rowmand romant:rowmant romanc:timesr
    italicc:timesi scripts:scripts scriptc:scriptc greeks:greeks greekc:greekc
    gothice:gothiceng gothicg:gothicger gothici:gothicita cyrillic:cyrillic)
if(TARGET zwhost)
    if(NOT EXISTS ${HERSHEY_FONT_DIR}/rowmans.jhf)
        message(FATAL_ERROR "The host's fonts are made from ${HERSHEY_FONT_DIR}/*.jhf: "
                            "install the Debian package hershey-fonts-data (scripts/packages.sh)")
    endif()
    get_target_property(zwhost_dir zwhost BINARY_DIR)
    set(HOST_FONT_DIR ${zwhost_dir}/fonts CACHE INTERNAL "the fonts the host ships")
    set(host_fonts)
    foreach(row ${HOST_TEXT_FONTS})
        string(REPLACE ":" ";" row ${row})
        list(GET row 0 name)
        list(GET row 1 set)
        add_custom_command(
            OUTPUT ${HOST_FONT_DIR}/${name}.shx
            COMMAND ${CMAKE_COMMAND} -E make_directory ${HOST_FONT_DIR}
            COMMAND shxbuild --hershey ${name} ${HERSHEY_FONT_DIR}/${set}.jhf
                    ${HERSHEY_FONT_DIR}/cyrillic.jhf ${HOST_FONT_DIR}/${name}.shx
            DEPENDS shxbuild ${HERSHEY_FONT_DIR}/${set}.jhf ${HERSHEY_FONT_DIR}/cyrillic.jhf
            COMMENT "Making the host's font ${name}.shx")
        list(APPEND host_fonts ${HOST_FONT_DIR}/${name}.shx)
    endforeach()
    set(japanese_chars ${CMAKE_CURRENT_LIST_DIR}/fonts/japanese.chars)
    add_custom_command(
        OUTPUT ${HOST_FONT_DIR}/bigfont.shx
        COMMAND ${CMAKE_COMMAND} -E make_directory ${HOST_FONT_DIR}
        COMMAND shxbuild --hershey-bigfont bigfont ${HERSHEY_FONT_DIR}/japanese.jhf
                ${japanese_chars} ${HOST_FONT_DIR}/bigfont.shx
        DEPENDS shxbuild ${HERSHEY_FONT_DIR}/japanese.jhf ${japanese_chars}
        COMMENT "Making the host's bigfont bigfont.shx")
    list(APPEND host_fonts ${HOST_FONT_DIR}/bigfont.shx)
    add_custom_target(host_fonts ALL DEPENDS ${host_fonts})
    if(TARGET rasterize_command_tests)
        add_dependencies(rasterize_command_tests host_fonts)
    endif()
endif()

if(TARGET rasterize)
    # The fuzz target over the reader and the interpreter: run by the seeded mutation test
    # below and, with ZELRAST_FUZZ and clang, as the libFuzzer program fuzz_shx.
    add_library(rasterize_shx_fuzz STATIC ${CMAKE_CURRENT_LIST_DIR}/fuzz/shx_fuzz.cpp)
    target_include_directories(rasterize_shx_fuzz PUBLIC ${CMAKE_CURRENT_LIST_DIR}/fuzz)
    target_link_libraries(rasterize_shx_fuzz PUBLIC rasterize bridge interact frame)
    if(ZELRAST_FUZZ)
        add_executable(fuzz_shx ${CMAKE_CURRENT_LIST_DIR}/fuzz/shx_fuzz_main.cpp)
        target_link_libraries(fuzz_shx PRIVATE rasterize_shx_fuzz)
        target_link_options(fuzz_shx PRIVATE -fsanitize=fuzzer)
        zelrast_join_fuzz_programs(fuzz_shx)
    endif()

    zelrast_add_tests(rasterize_shx_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/shx/shxfont_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/shxdraw_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/shxfuzz_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/shxtext_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/tolsymbols_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/tolerance_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/linetype_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/widepoly_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/walksupport_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/shxhershey_test.cpp
        LIBS rasterize_shx_fuzz rasterize bridge interact frame frame_promptsrc rasterize_shxsrc)
    target_include_directories(rasterize_shx_tests PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/source ${CMAKE_CURRENT_LIST_DIR}/../frame/tests)
    zelrast_test_paths(rasterize_shx_tests
        ZELRAST_SUPPORT_DIR "${ZELRAST_SUPPORT_DIR}"
        ZELRAST_PROMPT_SOURCES "${CMAKE_CURRENT_LIST_DIR}/../frame/prompts"
        SHX_TEST_FONTS "${SHX_TEST_FONTS}"
        SHX_FONT_SOURCES "${SHX_FONT_SOURCES}"
        HOST_FONT_DIR "${HOST_FONT_DIR}")
    add_dependencies(rasterize_shx_tests frame_support shx_test_fonts host_fonts)
    # Their recording fixtures share names with the drawing tests'; compiled alone.
    set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/tests/shx/shxtext_test.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/tolsymbols_test.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/tolerance_test.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/tests/shx/walksupport_test.cpp
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endif()
