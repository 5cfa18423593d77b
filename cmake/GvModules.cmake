# Helpers shared by every folder of the project.

# GV_WERROR turns every warning into an error (the test script builds so).
option(GV_WERROR "Treat compiler warnings as errors" OFF)

function(gv_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Winvalid-pch)
    if(GV_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# Precompiled headers: the Qt headers most files include, parsed once per kind of target
# instead of again in every file. "core" targets reach Qt Core (and maybe Gui) only, "gui"
# ones Qt Widgets. Targets of one kind, tests too, share one precompiled header
# (REUSE_FROM), built by the first target of the kind; a shared library, compiled with
# other visibility flags, builds its own. Qt Test stays out: its headers test macros whose
# values differ per test folder. -Winvalid-pch (in gv_warnings) says when a target could not
# use the header it shares.
set(GV_PCH_core
    <QByteArray> <QDateTime> <QDebug> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument>
    <QJsonObject> <QList> <QMap> <QMutex> <QObject> <QPointer> <QRegularExpression> <QSet>
    <QSharedPointer> <QString> <QStringList> <QThread> <QTimer> <QVariant> <functional> <memory>)
set(GV_PCH_gui ${GV_PCH_core}
    <QApplication> <QColor> <QFrame> <QHBoxLayout> <QImage> <QLabel> <QLineEdit> <QListView>
    <QMouseEvent> <QPainter> <QPixmap> <QPushButton> <QStackedWidget> <QTextDocument> <QVBoxLayout>
    <QWidget>)

# gv_precompile(<target> <kind>): the target uses the precompiled header of its kind.
function(gv_precompile target kind)
    get_property(owner GLOBAL PROPERTY GV_PCH_OWNER_${kind})
    if(owner)
        target_precompile_headers(${target} REUSE_FROM ${owner})
    else()
        target_precompile_headers(${target} PRIVATE ${GV_PCH_${kind}})
        set_property(GLOBAL PROPERTY GV_PCH_OWNER_${kind} ${target})
    endif()
endfunction()

# gv_kind_of(<libs...> OUT <var>): "gui" when the libraries reach Qt Widgets, else "core".
function(gv_kind_of)
    cmake_parse_arguments(ARG "" "OUT" "" ${ARGN})
    set(kind core)
    foreach(lib IN LISTS ARG_UNPARSED_ARGUMENTS)
        get_property(libkind GLOBAL PROPERTY GV_KIND_${lib})
        if(lib STREQUAL "Qt6::Widgets" OR libkind STREQUAL "gui")
            set(kind gui)
        endif()
    endforeach()
    set(${ARG_OUT} ${kind} PARENT_SCOPE)
endfunction()

# gv_module(NAME <library> [SHARED] SOURCES <files...> LIBS <deps...>): builds the files
# listed, relative to the calling folder, into the library <library> (static unless SHARED),
# which holds that folder: an include of "<folder>/<file>" reaches it. Includes are rooted at
# the repository. Every gv* name in LIBS must be a library declared before: modules are
# declared in dependency order and name what they use, and a name that is no library stops
# the configuration. The global property GV_MODULES lists the libraries made, in order;
# gv_check_layers() checks their includes once all are declared.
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
            get_property(below GLOBAL PROPERTY GV_DEPS_${lib})
            list(APPEND deps ${lib} ${below})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES deps)
    gv_kind_of(${ARG_LIBS} OUT kind)
    if(ARG_SHARED)
        add_library(${ARG_NAME} SHARED ${ARG_SOURCES})
        target_precompile_headers(${ARG_NAME} PRIVATE ${GV_PCH_${kind}})
    else()
        add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
        gv_precompile(${ARG_NAME} ${kind})
    endif()
    set_property(GLOBAL PROPERTY GV_KIND_${ARG_NAME} ${kind})
    target_include_directories(${ARG_NAME} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_LIBS})
    gv_warnings(${ARG_NAME})
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    set_property(GLOBAL PROPERTY GV_DEPS_${ARG_NAME} ${deps})
    set_property(GLOBAL PROPERTY GV_SOURCES_${ARG_NAME} ${ARG_SOURCES})
    set_property(GLOBAL PROPERTY GV_LIBRARY_OF_${folder} ${ARG_NAME})
    set_property(GLOBAL APPEND PROPERTY GV_MODULES ${ARG_NAME})
endfunction()

# gv_check_layers(): no include of a module runs up a layer. Each "<path>" a module's file
# includes must lie in the module's own folder or in the folder of a library it links
# (directly or through another), the deepest folder holding a library counting; a path in
# no such folder (app/, tests/) stops the configuration too; a path without a folder (a generated file) is
# not looked at.
function(gv_check_layers)
    get_property(modules GLOBAL PROPERTY GV_MODULES)
    foreach(module IN LISTS modules)
        get_property(deps GLOBAL PROPERTY GV_DEPS_${module})
        get_property(sources GLOBAL PROPERTY GV_SOURCES_${module})
        foreach(src IN LISTS sources)
            file(STRINGS ${src} lines REGEX "^[ \t]*#[ \t]*(include|import)[ \t]*\"")
            foreach(line IN LISTS lines)
                string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" path "${line}")
                if(NOT path MATCHES "/")
                    continue()
                endif()
                set(owner "")
                set(folder ${path})
                while(NOT owner AND folder MATCHES "/")
                    get_filename_component(folder ${folder} DIRECTORY)
                    get_property(owner GLOBAL PROPERTY GV_LIBRARY_OF_${folder})
                endwhile()
                if(NOT owner STREQUAL module AND NOT owner IN_LIST deps)
                    file(RELATIVE_PATH file ${CMAKE_SOURCE_DIR} ${src})
                    if(owner)
                        set(what "which is in ${owner}, a library ${module} does not link")
                    else()
                        set(what "which is in no library")
                    endif()
                    message(FATAL_ERROR "${file} (${module}) includes ${path}, ${what}")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()

# gv_tests(<label> LIBS <libs...> [SOURCES <helper sources...>]): every tst_*.cpp of the
# calling folder becomes one QtTest executable, run isolated (own HOME and XDG folders,
# offscreen platform) and carrying the CTest label <label>. The helper sources (shared test
# code, resources, headers with Q_OBJECT classes) are compiled once, into the object library
# <label>_testhelpers that every test of the folder links.
function(gv_tests label)
    cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
    gv_kind_of(${ARG_LIBS} OUT kind)
    set(helpers "")
    if(ARG_SOURCES)
        set(helpers ${label}_testhelpers)
        add_library(${helpers} OBJECT ${ARG_SOURCES})
        target_link_libraries(${helpers} PUBLIC Qt6::Test ${ARG_LIBS})
        target_include_directories(${helpers} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        gv_warnings(${helpers})
    endif()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
    foreach(src IN LISTS tests)
        get_filename_component(name ${src} NAME_WE)
        set(exe ${label}_${name})
        add_executable(${exe} ${src})
        target_link_libraries(${exe} PRIVATE Qt6::Test ${ARG_LIBS} ${helpers})
        target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        gv_warnings(${exe})
        gv_precompile(${exe} ${kind})
        # The test's moc output is in its own file (tst_<name>.moc): the generated one is empty.
        set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${exe}_autogen/mocs_compilation.cpp
            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        add_test(NAME ${exe}
            COMMAND ${CMAKE_SOURCE_DIR}/tests/isolated.sh $<TARGET_FILE:${exe}>)
        set_tests_properties(${exe} PROPERTIES LABELS ${label} TIMEOUT 600)
    endforeach()
endfunction()
