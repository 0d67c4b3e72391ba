# Shared build settings and helpers for every target of the project.

add_library(dolmets_options INTERFACE)
target_include_directories(dolmets_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(dolmets_options INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(DOLMETS_WERROR)
    target_compile_options(dolmets_options INTERFACE -Werror)
endif()
find_package(Threads REQUIRED)
target_link_libraries(dolmets_options INTERFACE Threads::Threads)

if(DOLMETS_SANITIZE)
    add_compile_options(-fsanitize=${DOLMETS_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${DOLMETS_SANITIZE})
    if(DOLMETS_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()

# dolmets_library(NAME SOURCES... DEPS targets...): one static library per folder.
# A folder with no sources yet becomes an interface library so that dependents link already.
function(dolmets_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    if(ARG_SOURCES)
        add_library(${name} STATIC ${ARG_SOURCES})
        target_link_libraries(${name} PUBLIC dolmets_options ${ARG_DEPS})
    else()
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE dolmets_options ${ARG_DEPS})
    endif()
endfunction()

# dolmets_test(NAME SOURCES... LIBS targets... [LABELS labels...] [ENVIRONMENT NAME=value...])
# One GoogleTest executable; every test case becomes a CTest test. Tests run with the headless
# display, the null audio driver and state and cache folders of their own (no recovered work
# or peak pictures of the user's) unless the environment or ENVIRONMENT says otherwise: the
# shared test entry (tests/test_main.cpp) sets these defaults, so a test program run by hand
# behaves as under ctest.
function(dolmets_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/test_main.cpp)
    target_link_libraries(${name} PRIVATE dolmets_options ${ARG_LIBS} GTest::gtest GTest::gmock)
    set(environment ${ARG_ENVIRONMENT} DOLMETS_VIDEO=headless DOLMETS_AUDIO_OUT=null
                    DOLMETS_AUDIO_IN=null DOLMETS_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data
                    XDG_STATE_HOME=${CMAKE_BINARY_DIR}/tests/state/${name}
                    XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/tests/cache/${name}
                    XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/config/${name}
                    XDG_DATA_HOME=${CMAKE_BINARY_DIR}/tests/data/${name})
    list(JOIN environment "|" environment)
    target_compile_definitions(${name} PRIVATE "DOLMETS_TEST_ENVIRONMENT=\"${environment}\"")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(labels unit)
    if(ARG_LABELS)
        set(labels ${ARG_LABELS})
    endif()
    include(GoogleTest)
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 120
        PROPERTIES
            LABELS "${labels}"
            TIMEOUT 300)
endfunction()
