# Shared build rules: compiler warnings and one static library per source folder.

function(orvaneip_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC 12 at -O2 reports std::optional of Qt value types as "maybe uninitialized"
        # (GCC bug 105562 and relatives); the diagnostic has no true positives here.
        target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
    if(ORVANEIP_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_definitions(${target} PRIVATE
        ORVANEIP_BUILD_NUMBER=${ORVANEIP_BUILD_NUMBER} ORVANEIP_VERSION="${PROJECT_VERSION}")
endfunction()

# orvaneip_library(NAME FOLDER SOURCES file... LIBS ...)
# A static library NAME of the listed files of src/FOLDER.
function(orvaneip_library name folder)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    list(TRANSFORM ARG_SOURCES PREPEND ${folder}/)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    orvaneip_warnings(${name})
endfunction()

# orvaneip_add_test(NAME SOURCES ... LIBS ... [WRAPPER script args...] [LABELS ...] [TIMEOUT s])
# A QtTest or GoogleTest executable registered with ctest, optionally run through a wrapper
# script (a private D-Bus session, a network namespace) that the test itself needs.
function(orvaneip_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;WRAPPER;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt6::Test)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    orvaneip_warnings(${name})
    add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVANEIP_SECRET_STORE=memory;ORVANEIP_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        SKIP_RETURN_CODE 77)
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
endfunction()
