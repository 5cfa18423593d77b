# Helpers shared by every folder of the project.

# GV_WERROR turns every warning into an error (the test script builds so).
option(GV_WERROR "Treat compiler warnings as errors" OFF)

function(gv_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(GV_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# GV_UNITY compiles the files of each library (the modules, the tests' helpers, the service
# double, the first-hour walk, gvbench and gvshots) in batches of eight, CMake's unity build:
# a batch parses the Qt headers its files share once. Test executables stay one file each.
# Two files of one library may then not define the same file-local name. A build with
# GV_UNITY=OFF (the sanitizer script's) compiles every file alone, so a missing include does
# not hide in a batch.
option(GV_UNITY "Compile each library's files in batches of a few" ON)
# gv_unity(<target>): batches the files of a library declared in the calling folder when
# GV_UNITY is on.
function(gv_unity target)
    if(GV_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
endfunction()

# The CI build type optimises the program's code, which the tests exercise, but compiles the
# tests' own code unoptimised: optimising their long test functions took most of a build's time
# and buys nothing.
function(gv_test_code target)
    target_compile_options(${target} PRIVATE $<$<CONFIG:CI>:-O0>)
endfunction()

# gv_module(NAME <library> [SHARED] SOURCES <files...> LIBS <deps...>): builds the files
# listed, relative to the calling folder, into the library <library> (static unless SHARED),
# which holds that folder: an include of "<folder>/<file>" reaches it. Includes are rooted at
# the repository. LIBS names every library the module uses directly, whether or not another
# of them links it too; every gv* name in it must be a library declared before: modules are
# declared in dependency order, and a name that is no library stops the configuration. The
# global property GV_MODULES lists the libraries made, in order; gv_check_layers() checks
# their includes once all are declared.
function(gv_module)
    cmake_parse_arguments(ARG "SHARED" "NAME" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_NAME OR NOT ARG_SOURCES)
        message(FATAL_ERROR "gv_module: give the library's NAME and its SOURCES")
    endif()
    set(deps "")
    foreach(lib IN LISTS ARG_LIBS)
        if(lib MATCHES "^gv")
            if(NOT TARGET ${lib})
                message(FATAL_ERROR "gv_module: ${ARG_NAME} links ${lib}, which is no library: declare the "
                                    "modules in dependency order, each naming the libraries it uses")
            endif()
            list(APPEND deps ${lib})
        endif()
    endforeach()
    if(ARG_SHARED)
        add_library(${ARG_NAME} SHARED ${ARG_SOURCES})
    else()
        add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
    endif()
    target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
    gv_warnings(${ARG_NAME})
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    gv_unity(${ARG_NAME})
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_property(GLOBAL PROPERTY GV_DEPS_${ARG_NAME} ${deps})
    set_property(GLOBAL PROPERTY GV_SOURCES_${ARG_NAME} ${ARG_SOURCES})
    set_property(GLOBAL PROPERTY GV_LIBRARY_OF_${folder} ${ARG_NAME})
    set_property(GLOBAL PROPERTY GV_FOLDER_${ARG_NAME} ${folder})
    set_property(GLOBAL APPEND PROPERTY GV_MODULES ${ARG_NAME})
endfunction()

# gv_check_layers([PEERS <libraries...>]): once every module is declared, checks that no
# module reaches up a layer or sideways (gv_module already refuses a LIBS name declared after
# the module), and that every library a module uses is named in its LIBS. Every source and
# header of a module's folder and its subfolders (save the folders of other modules) is read,
# listed in its sources or not (a header no list names is still included), as are the sources
# it lists. Each path such a file includes must lie in the module's own folder or in
# the folder of a library its LIBS names (a library reached only through another does not
# count), the deepest folder holding a library counting; a path in no such folder (app/,
# tests/) stops the configuration too; a path without a folder (a generated file) is not
# looked at. Both "<path>" and <path> count, the path taken as the compiler takes it: a
# quoted path beside the including file when it is there, else from the repository
# ("a/../b/c.h" is b/c.h); a <path> that is no file of the repository is a system or Qt
# header. A path that is absolute, or that leaves the repository on its way (even to come back
# into it), stops the configuration: it could reach the repository's files past this check;
# so does an include of a macro, whose path this check cannot see. The PEERS stand side by
# side on one layer: none of them names another in its LIBS (so none includes another's files
# either), whatever the order they were declared in.
function(gv_check_layers)
    cmake_parse_arguments(ARG "" "" "PEERS" ${ARGN})
    get_property(modules GLOBAL PROPERTY GV_MODULES)
    # The kinds of file a compiler is given or that sources include.
    set(kinds c cc cpp cxx m mm h hh hpp hxx inc inl ipp tpp)
    foreach(peer IN LISTS ARG_PEERS)
        if(NOT peer IN_LIST modules)
            message(FATAL_ERROR "gv_check_layers: the peer ${peer} is no module")
        endif()
    endforeach()
    foreach(module IN LISTS modules)
        get_property(deps GLOBAL PROPERTY GV_DEPS_${module})
        if(module IN_LIST ARG_PEERS)
            foreach(dep IN LISTS deps)
                if(dep IN_LIST ARG_PEERS)
                    message(FATAL_ERROR "${module} links ${dep}, a peer beside it: peers link no peer")
                endif()
            endforeach()
        endif()
        get_property(sources GLOBAL PROPERTY GV_SOURCES_${module})
        get_property(folder GLOBAL PROPERTY GV_FOLDER_${module})
        set(patterns ${kinds})
        list(TRANSFORM patterns PREPEND ${CMAKE_SOURCE_DIR}/${folder}/*.)
        file(GLOB_RECURSE found LIST_DIRECTORIES false CONFIGURE_DEPENDS ${patterns})
        foreach(src IN LISTS found)
            file(RELATIVE_PATH file ${CMAKE_SOURCE_DIR} ${src})
            gv_library_of(owner ${file})
            # Not an editor's hidden swap or lock file.
            if(owner STREQUAL module AND NOT file MATCHES "(^|/)\\.[^/]*$")
                list(APPEND sources ${src})
            endif()
        endforeach()
        list(REMOVE_DUPLICATES sources)
        foreach(src IN LISTS sources)
            file(STRINGS ${src} lines REGEX "^[ \t]*(#|%:).*(include|import)")
            get_filename_component(srcdir ${src} DIRECTORY)
            file(RELATIVE_PATH file ${CMAKE_SOURCE_DIR} ${src})
            file(RELATIVE_PATH besides ${CMAKE_SOURCE_DIR} ${srcdir})
            foreach(line IN LISTS lines)
                # Comments may stand anywhere in the directive, and its # may be spelt %:.
                string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " line "${line}")
                if(NOT line MATCHES "^[ \t]*(#|%:)[ \t]*(include_next|include|import)([^A-Za-z0-9_].*)?$")
                    continue()
                endif()
                string(STRIP "${CMAKE_MATCH_3}" rest)
                if(NOT rest MATCHES "^[\"<]")
                    message(FATAL_ERROR "${file} (${module}) includes ${rest}, a macro or no path in quotes or angle "
                                        "brackets: the layer check cannot see where it leads; write the path itself")
                endif()
                string(REGEX REPLACE "^[\"<]([^\">]*)[\">].*$" "\\1" written "${rest}")
                set(angled FALSE)
                if(rest MATCHES "^<")
                    set(angled TRUE)
                endif()
                # The compiler looks for a quoted path beside the including file first.
                set(path ${written})
                if(NOT angled AND NOT IS_ABSOLUTE "${written}" AND EXISTS "${srcdir}/${written}")
                    set(path ${besides}/${written})
                endif()
                cmake_path(NORMAL_PATH path)
                # Normalised from the repository, a path that leaves it keeps its "../", even
                # if it comes back: a <../x.h> climbs out of the include folders, the repository
                # among them.
                if(IS_ABSOLUTE "${path}" OR path MATCHES "^\\.\\./")
                    message(FATAL_ERROR "${file} (${module}) includes ${written}, a path absolute or leading out of "
                                        "the repository: include its files by their path from the repository")
                endif()
                if(NOT path MATCHES "/")
                    continue()
                endif()
                if(angled AND NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
                    # A system or Qt header.
                    continue()
                endif()
                gv_library_of(owner ${path})
                if(NOT owner STREQUAL module AND NOT owner IN_LIST deps)
                    if(owner)
                        set(what "which is in ${owner}, a library the LIBS of ${module} do not name")
                    else()
                        set(what "which is in no library")
                    endif()
                    message(FATAL_ERROR "${file} (${module}) includes ${path}, ${what}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()

# gv_library_of(<variable> <path>): sets <variable> to the library whose folder holds <path>
# (from the repository), the deepest such folder counting; empty when none does.
function(gv_library_of variable path)
    set(owner "")
    set(folder ${path})
    while(NOT owner AND folder MATCHES "/")
        get_filename_component(folder ${folder} DIRECTORY)
        get_property(owner GLOBAL PROPERTY GV_LIBRARY_OF_${folder})
    endwhile()
    set(${variable} ${owner} PARENT_SCOPE)
endfunction()

# gv_tests(<label> LIBS <libs...> [SOURCES <helper sources...>]): every tst_*.cpp of the
# calling folder becomes one QtTest executable, run isolated (own HOME and XDG folders,
# offscreen platform) and carrying the CTest label <label>. The helper sources (shared test
# code, resources, headers with Q_OBJECT classes) are compiled once, into the object library
# <label>_testhelpers that every test of the folder links.
function(gv_tests label)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    set(helpers "")
    if(ARG_SOURCES)
        set(helpers ${label}_testhelpers)
        add_library(${helpers} OBJECT ${ARG_SOURCES})
        target_link_libraries(${helpers} PUBLIC Qt6::Test ${ARG_LIBS})
        target_include_directories(${helpers} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        gv_warnings(${helpers})
        gv_test_code(${helpers})
        gv_unity(${helpers})
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(src IN LISTS tests)
        get_filename_component(name ${src} NAME_WE)
        set(exe ${label}_${name})
        add_executable(${exe} ${src})
        target_link_libraries(${exe} PRIVATE Qt6::Test ${ARG_LIBS} ${helpers})
        target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        gv_warnings(${exe})
        gv_test_code(${exe})
        add_test(NAME ${exe}
            COMMAND ${CMAKE_SOURCE_DIR}/tests/isolated.sh $<TARGET_FILE:${exe}>)
        set_tests_properties(${exe} PROPERTIES LABELS ${label} TIMEOUT 600)
    endforeach()
endfunction()
