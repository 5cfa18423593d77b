# Helpers shared by every folder of the project.

function(gv_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# gv_module(<folder> [NAME <library>] [ONLY <regex> | EXCEPT <regex>] LIBS <deps...>):
# builds <folder>/**.cpp (but main.cpp) into the static library gv<folder> (or <library>),
# keeping only the files whose path matches ONLY or leaving out those matching EXCEPT, so
# one folder can give two libraries. A folder without sources yet is skipped. Every gv*
# name in LIBS must be a library declared before: modules are declared in dependency order
# and name what they use, and a name that is no library stops the configuration. The
# global property GV_MODULES lists the libraries made, in order.
function(gv_module dir)
    cmake_parse_arguments(ARG "" "NAME;ONLY;EXCEPT" "LIBS" ${ARGN})
    set(name gv${dir})
    if(ARG_NAME)
        set(name ${ARG_NAME})
    endif()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.ui)
    list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
    if(ARG_ONLY)
        list(FILTER srcs INCLUDE REGEX "${ARG_ONLY}")
    endif()
    if(ARG_EXCEPT)
        list(FILTER srcs EXCLUDE REGEX "${ARG_EXCEPT}")
    endif()
    set(cpps ${srcs})
    list(FILTER cpps INCLUDE REGEX "\\.cpp$")
    if(NOT cpps)
        return()
    endif()
    foreach(lib IN LISTS ARG_LIBS)
        if(lib MATCHES "^gv" AND NOT TARGET ${lib})
            message(FATAL_ERROR "gv_module(${dir}): ${name} links ${lib}, which is no library: declare the "
                                "modules in dependency order, each naming the libraries it uses")
        endif()
    endforeach()
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    gv_warnings(${name})
    set_property(GLOBAL APPEND PROPERTY GV_MODULES ${name})
endfunction()

# gv_tests(<label> LIBS <libs...> [SOURCES <extra sources...>]): every tst_*.cpp of the
# calling folder becomes one QtTest executable, run isolated (own HOME and XDG folders,
# offscreen platform) and carrying the CTest label <label>.
function(gv_tests label)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(src IN LISTS tests)
        get_filename_component(name ${src} NAME_WE)
        set(exe ${label}_${name})
        add_executable(${exe} ${src} ${ARG_SOURCES})
        target_link_libraries(${exe} PRIVATE Qt6::Test ${ARG_LIBS})
        target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        gv_warnings(${exe})
        add_test(NAME ${exe}
            COMMAND ${CMAKE_SOURCE_DIR}/tests/isolated.sh $<TARGET_FILE:${exe}>)
        set_tests_properties(${exe} PROPERTIES LABELS ${label} TIMEOUT 600)
    endforeach()
endfunction()
