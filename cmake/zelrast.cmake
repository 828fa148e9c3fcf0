# The standard headers most sources include.  Parsing them was three quarters of a host source
# file's compile and most of a test batch's, so every C++ target of the build compiles with
# them precompiled (GCC only: another compiler reads them as text, as every file still includes
# what it uses).  No <cassert>: a file may change NDEBUG before it includes that one.
set(zelrast_pch_headers <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <cwchar>
                        <fstream> <functional> <limits> <map> <memory> <set> <sstream> <string>
                        <utility> <vector>)

# zelrast_gtest_pch(TARGET)
# Compiles TARGET with the one precompiled header of the test programs (the standard headers
# above and <gtest/gtest.h>, made once, by the program zelrast_gtest_pch, with the flags every
# test program has).
function(zelrast_gtest_pch target)
    if(NOT TARGET zelrast_gtest_pch)
        add_executable(zelrast_gtest_pch ${PROJECT_SOURCE_DIR}/platform/testsupport/pch_main.cpp)
        target_link_libraries(zelrast_gtest_pch PRIVATE GTest::gtest GTest::gtest_main)
        target_compile_options(zelrast_gtest_pch PRIVATE ${ZELRAST_TEST_OPTIMIZE})
        target_precompile_headers(zelrast_gtest_pch PRIVATE ${zelrast_pch_headers} <gtest/gtest.h>)
    endif()
    target_precompile_headers(${target} REUSE_FROM zelrast_gtest_pch)
endfunction()

# zelrast_finish_libraries()
# Called once every folder is in.  Compiles every library made so far as unity batches (see
# zelrast_unity_batches; -DZELRAST_UNITY=OFF compiles file by file, and so does a library whose
# property ZELRAST_UNITY is OFF: one that programs link without all it calls) and, with GCC,
# gives those that have no precompiled header of their own the standard headers above,
# precompiled once (by zelrast_std_pch).  Not the programs: they compile position-independent for an executable
# (-fPIE), which a header precompiled for a library does not fit, and their few files are
# mostly a main.
function(zelrast_finish_libraries)
    set(gnu 0)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set(gnu 1)
        add_library(zelrast_std_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
        target_precompile_headers(zelrast_std_pch PRIVATE ${zelrast_pch_headers})
    endif()
    set(folders ${PROJECT_SOURCE_DIR})
    while(folders)
        list(POP_FRONT folders folder)
        get_property(below DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
        list(APPEND folders ${below})
        get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
               OR target STREQUAL "zelrast_std_pch")
                continue()
            endif()
            get_target_property(unity ${target} ZELRAST_UNITY)
            if(ZELRAST_UNITY AND (unity OR unity STREQUAL "unity-NOTFOUND"))
                target_compile_options(${target} PRIVATE
                                       $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
                zelrast_unity_batches(${target})
            endif()
            get_target_property(own ${target} PRECOMPILE_HEADERS_REUSE_FROM)
            get_target_property(headers ${target} PRECOMPILE_HEADERS)
            if(gnu AND NOT own AND NOT headers)
                target_precompile_headers(${target} REUSE_FROM zelrast_std_pch)
            endif()
        endforeach()
    endwhile()
endfunction()

# zelrast_add_tests(NAME SOURCES ... LIBS ...)
# One GoogleTest program per library.  By default each test case becomes a CTest test of its
# own; with ZELRAST_TEST_SHARDS=N each program runs as N CTest tests, each one process over a
# share of the cases (GoogleTest's sharding), which spares the start-up of one process per case
# where that start-up is costly (the sanitizer build).
# The test files of a program are compiled ZELRAST_UNITY_BATCH at a time as one translation unit
# (a unity build): most of a test file's compile time goes to the headers and to the templates
# they share, which a batch parses and instantiates once.  So file-local names must differ
# between the test files of one program.  All programs share one precompiled GoogleTest header.
# The test programs' own files are compiled at ZELRAST_TEST_OPTIMIZE, after the build's flags:
# their time goes to the libraries, which keep the build's optimisation, while optimising the
# many GoogleTest expansions was most of the compile (-O3 to -O1: two fifths less; -O1 to -O0
# under the sanitizers: nearly half).
if(ZELRAST_SANITIZE)
    set(zelrast_test_optimize -O0)
elseif(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    set(zelrast_test_optimize -O1)
endif()
set(ZELRAST_TEST_OPTIMIZE "${zelrast_test_optimize}" CACHE STRING
    "Optimisation of the test programs' own files (empty: the build's)")
set(ZELRAST_TEST_SHARDS 0 CACHE STRING "0: one CTest test per case; N: each program in N shards")
option(ZELRAST_UNITY "Compile the libraries and test programs as unity batches" ON)
set(ZELRAST_UNITY_BATCH 8 CACHE STRING "Files per unity batch")
function(zelrast_add_tests name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_options(${name} PRIVATE ${ZELRAST_TEST_OPTIMIZE})
    zelrast_gtest_pch(${name})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/testsupport/include)
    if(ZELRAST_UNITY)
        # A fixture in a file's anonymous namespace is no fault once the file is included
        # into a batch.  The batches are made when the folder's list has set which files
        # stay alone.
        target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        cmake_language(EVAL CODE "cmake_language(DEFER CALL zelrast_unity_batches [[${name}]])")
    endif()
    set(data "ZELRAST_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    if(ZELRAST_TEST_SHARDS GREATER 0)
        # A shard's python runs are forks of one server that has imported ezdxf, through the
        # client zelrast_python (testsupport/runcommand.h); a process of one case gains nothing.
        if(NOT TARGET zelrast_python)
            add_executable(zelrast_python ${PROJECT_SOURCE_DIR}/platform/testsupport/pyclient.cpp)
            set_target_properties(zelrast_python PROPERTIES
                                  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testsupport)
        endif()
        add_dependencies(${name} zelrast_python)
        set(python "ZELRAST_PYTHON_CLIENT=${CMAKE_BINARY_DIR}/testsupport/zelrast_python"
                   "ZELRAST_PYTHON_SERVER=${PROJECT_SOURCE_DIR}/platform/testsupport/pyserver.py")
        math(EXPR last "${ZELRAST_TEST_SHARDS} - 1")
        foreach(i RANGE ${last})
            add_test(NAME ${name}.shard${i} COMMAND ${name}
                     WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
            set_tests_properties(${name}.shard${i} PROPERTIES ENVIRONMENT
                "${data};${python};GTEST_TOTAL_SHARDS=${ZELRAST_TEST_SHARDS};GTEST_SHARD_INDEX=${i}")
        endforeach()
    else()
        gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                             PROPERTIES ENVIRONMENT "${data}")
    endif()
endfunction()

# zelrast_test_paths(TARGET [WITH OTHER] NAME VALUE ...)
# Gives TARGET the macros NAME, each the path VALUE (generator expressions allowed) as a
# `const char*` read through `zelrastTestPath` (testsupport/testpaths.h); with WITH only when
# the target OTHER exists.  The values are absolute paths of this checkout and build, so they
# are defined in one small generated file of TARGET: its other files then compile the same in
# every checkout and another clone of the commit finds them in the compiler cache.
function(zelrast_test_paths target)
    set(condition 1)
    if(ARGV1 STREQUAL "WITH")
        set(condition "$<TARGET_EXISTS:${ARGV2}>")
        list(REMOVE_AT ARGN 0 1)
    endif()
    while(ARGN)
        list(POP_FRONT ARGN name value)
        target_compile_definitions(${target} PRIVATE
            "$<${condition}:${name}=zelrastTestPath(\"${name}\")>")
        set_property(TARGET ${target} APPEND_STRING PROPERTY ZELRAST_TEST_PATHS
            "$<${condition}:        {\"${name}\"$<COMMA> \"${value}\"}$<COMMA>\n>")
    endwhile()
    get_target_property(deferred ${target} ZELRAST_TEST_PATHS_FILE)
    if(NOT deferred)
        set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}.paths.cpp)
        set_target_properties(${target} PROPERTIES ZELRAST_TEST_PATHS_FILE ${file})
        target_sources(${target} PRIVATE ${file})
        set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON
                                    SKIP_PRECOMPILE_HEADERS ON GENERATED ON)
        target_include_directories(${target}
                                   PRIVATE ${PROJECT_SOURCE_DIR}/platform/testsupport/include)
        cmake_language(EVAL CODE
            "cmake_language(DEFER CALL zelrast_write_test_paths [[${target}]] [[${file}]])")
    endif()
endfunction()

# Writes the file of zelrast_test_paths once every path of TARGET is named.
function(zelrast_write_test_paths target file)
    file(READ ${PROJECT_SOURCE_DIR}/cmake/testpaths.cpp.in text)
    get_target_property(paths ${target} ZELRAST_TEST_PATHS)
    string(REPLACE "@PATHS@" "${paths}" text "${text}")
    file(GENERATE OUTPUT ${file} CONTENT "${text}")
endfunction()

# zelrast_unity_batches(TARGET)
# Replaces the C++ files of TARGET by unity batches of ZELRAST_UNITY_BATCH files: most of a
# file's compile time goes to the headers and to the templates they share, which a batch parses
# and instantiates once.  So file-local names must differ between the files of one target; a
# file that cannot, or that has flags of its own or is generated, is compiled alone
# (SKIP_UNITY_BUILD_INCLUSION).  A target of fewer than two such files is left as it is.  A
# batch includes its files by paths relative to itself, so that the same commit in another
# folder (CI's clone) makes the same batch text and the compiler cache, keyed on the
# checkout-relative paths, finds it.
function(zelrast_unity_batches target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(dir ${binary_dir}/${target}.unity)
    set(paths "")
    foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
        set(own "")
        foreach(property SKIP_UNITY_BUILD_INCLUSION GENERATED COMPILE_OPTIONS COMPILE_DEFINITIONS
                         COMPILE_FLAGS INCLUDE_DIRECTORIES)
            get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
            if(value)
                set(own 1)
            endif()
        endforeach()
        if(NOT own)
            list(APPEND paths ${path})
        endif()
    endforeach()
    list(LENGTH paths total)
    if(total LESS 2)
        return()
    endif()
    set(batch "")
    set(count 0)
    set(index 0)
    set(made "")
    foreach(path IN LISTS paths)
        file(RELATIVE_PATH relative ${dir} ${path})
        string(APPEND batch "#include \"${relative}\"\n")
        set_source_files_properties(${path} TARGET_DIRECTORY ${target}
                                    PROPERTIES HEADER_FILE_ONLY ON)
        math(EXPR count "${count} + 1")
        if(count EQUAL ZELRAST_UNITY_BATCH)
            file(CONFIGURE OUTPUT ${dir}/unity_${index}.cpp CONTENT "${batch}")
            list(APPEND made ${dir}/unity_${index}.cpp)
            math(EXPR index "${index} + 1")
            set(batch "")
            set(count 0)
        endif()
    endforeach()
    if(count GREATER 0)
        file(CONFIGURE OUTPUT ${dir}/unity_${index}.cpp CONTENT "${batch}")
        list(APPEND made ${dir}/unity_${index}.cpp)
    endif()
    target_sources(${target} PRIVATE ${made})
endfunction()

# zelrast_add_fuzz_library(NAME SOURCES ... LIBS ... TARGETS program=function ...)
# A library of fuzz targets (plain functions over a byte buffer, run by the library's seeded
# mutation test) and, with ZELRAST_FUZZ, one libFuzzer program fuzz_<program> per target, all
# of them behind the custom target NAME_programs (README, "Fuzz the file readers").
function(zelrast_add_fuzz_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;TARGETS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/platform/testsupport/include)
    if(ZELRAST_FUZZ)
        add_custom_target(${name}_programs)
        foreach(pair ${ARG_TARGETS})
            string(REPLACE "=" ";" pair ${pair})
            list(GET pair 0 program)
            list(GET pair 1 function)
            add_executable(fuzz_${program} ${PROJECT_SOURCE_DIR}/platform/testsupport/fuzz/fuzz_main.cpp)
            target_compile_definitions(fuzz_${program} PRIVATE ZELRAST_FUZZ_TARGET=${function})
            target_include_directories(fuzz_${program}
                                       PRIVATE ${PROJECT_SOURCE_DIR}/platform/testsupport/include)
            target_link_libraries(fuzz_${program} PRIVATE ${name})
            target_link_options(fuzz_${program} PRIVATE -fsanitize=fuzzer)
            add_dependencies(${name}_programs fuzz_${program})
        endforeach()
        zelrast_join_fuzz_programs(${name}_programs)
    endif()
endfunction()

# Makes a libFuzzer program (or a group of them) part of fuzz_programs, the target that builds
# every one of them (scripts/test builds it alone when clang is installed).
function(zelrast_join_fuzz_programs target)
    if(NOT TARGET fuzz_programs)
        add_custom_target(fuzz_programs)
    endif()
    add_dependencies(fuzz_programs ${target})
endfunction()
