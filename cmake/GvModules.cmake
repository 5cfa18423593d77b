# Helpers shared by every folder of the project.

function(gv_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# gv_module(<folder> LIBS <deps...>): builds <folder>/**.cpp (but main.cpp) into the
# static library gv<folder>. A folder without sources yet is skipped, and later modules
# link the newest module that exists; GV_TOP_MODULE names that one.
function(gv_module dir)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.ui)
    list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
    set(cpps ${srcs})
    list(FILTER cpps INCLUDE REGEX "\\.cpp$")
    if(NOT cpps)
        return()
    endif()
    set(libs)
    foreach(lib IN LISTS ARG_LIBS)
        if(lib MATCHES "^gv" AND NOT TARGET ${lib})
            set(lib ${GV_TOP_MODULE})
        endif()
        list(APPEND libs ${lib})
    endforeach()
    add_library(gv${dir} STATIC ${srcs})
    target_include_directories(gv${dir} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(gv${dir} PUBLIC ${libs})
    gv_warnings(gv${dir})
    set(GV_TOP_MODULE gv${dir} PARENT_SCOPE)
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
