# Most of a clean build's time went into parsing the same Qt and standard
# headers again for every file. They are parsed once per build tree instead,
# into one precompiled header that every target of ours reuses.
#
# A compiler takes a precompiled header only when the file's own macros
# agree with those it was made with: g++ wants each macro defined then to be
# defined alike now, clang wants no macro defined both ways. So the header is
# made with Qt Core's macros alone, which every target has, and holds no
# header that tests a macro which some targets define and others do not
# (QtTest tests QT_WIDGETS_LIB and QT_NETWORK_LIB, and the test folder's
# name, so it stays out).
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network)

set(cantora_precompiled_headers
    <algorithm> <array> <atomic> <chrono> <functional> <map> <memory> <mutex>
    <optional> <string> <thread> <utility> <vector>
    <QByteArray> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash>
    <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QObject> <QPointer>
    <QProcess> <QRegularExpression> <QScopeGuard> <QSet> <QString> <QStringList>
    <QTemporaryDir> <QThread> <QTimer> <QUrl>
    <QColor> <QImage> <QKeyEvent> <QPainter> <QScreen>
    <QApplication> <QLabel> <QLineEdit> <QMessageBox> <QPushButton> <QWidget>
    <QHostAddress> <QTcpServer> <QTcpSocket>)
# mpv's pkg-config defines _REENTRANT, which glibc's headers test; beside
# the _GNU_SOURCE that C++ always has it changes nothing, so every target
# gets it and one header serves those with mpv and those without.
if(UNIX)
    set(cantora_precompiled_definitions _REENTRANT)
endif()
# Their include folders, read here: other folders do not see Qt's targets.
set(cantora_precompiled_include_dirs)
foreach(module Gui Widgets Network)
    get_target_property(dirs Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
    list(APPEND cantora_precompiled_include_dirs ${dirs})
endforeach()

# Flags that change what the standard headers declare (a library's
# -pthread, or its own feature macros, as FluidSynth's pkg-config gives):
# clang refuses the shared header beside them, so a target that gets such
# flags from a library parses its headers itself.
set(cantora_unshareable_flags "(^|;)(-pthread|(-D)?_[A-Z]+_SOURCE(=[^;]*)?)(;|$)")
# Whether any of these libraries, or what our own of them link publicly,
# brings such flags. A pkg-config target is seen only in its own folder,
# but its flags are in the cache ($<LINK_ONLY:...> items bring none).
function(cantora_flags_unshareable libraries out)
    set(unshareable OFF)
    foreach(library IN LISTS libraries)
        set(flags)
        if(library MATCHES "^PkgConfig::(.+)$")
            set(flags "${${CMAKE_MATCH_1}_CFLAGS_OTHER}")
        elseif(TARGET ${library})
            foreach(property INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS)
                get_target_property(more ${library} ${property})
                if(more)
                    list(APPEND flags ${more})
                endif()
            endforeach()
            get_target_property(imported ${library} IMPORTED)
            get_target_property(public ${library} INTERFACE_LINK_LIBRARIES)
            if(NOT imported AND public)
                cantora_flags_unshareable("${public}" inherited)
                if(inherited)
                    set(unshareable ON)
                endif()
            endif()
        endif()
        if("${flags}" MATCHES "${cantora_unshareable_flags}")
            set(unshareable ON)
        endif()
    endforeach()
    set(${out} ${unshareable} PARENT_SCOPE)
endfunction()

# Where a target's macros do not match after all, g++ quietly parses the
# headers again (and says so: -Winvalid-pch, never an error), so the
# modules' include folders go to every target, whether it links them or not.
function(cantora_add_precompiled_headers_to dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(libraries ${target} LINK_LIBRARIES)
        # Targets that link nothing (the wine stand-ins) use no Qt.
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
           OR target STREQUAL cantora_pch OR NOT libraries)
            continue()
        endif()
        cantora_flags_unshareable("${libraries}" unshareable)
        if(unshareable)
            continue()
        endif()
        target_precompile_headers(${target} REUSE_FROM cantora_pch)
        target_include_directories(${target} SYSTEM PRIVATE ${cantora_precompiled_include_dirs})
        target_compile_definitions(${target} PRIVATE ${cantora_precompiled_definitions})
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Winvalid-pch -Wno-error=invalid-pch)
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        cantora_add_precompiled_headers_to(${subdir})
    endforeach()
endfunction()

# Called once every target is defined.
function(cantora_precompile_headers)
    add_library(cantora_pch OBJECT ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Precompiled.cpp)
    target_link_libraries(cantora_pch PRIVATE Qt6::Core)
    target_include_directories(cantora_pch SYSTEM PRIVATE ${cantora_precompiled_include_dirs})
    target_compile_definitions(cantora_pch PRIVATE ${cantora_precompiled_definitions})
    target_precompile_headers(cantora_pch PRIVATE ${cantora_precompiled_headers})
    cantora_add_precompiled_headers_to(${PROJECT_SOURCE_DIR})
endfunction()
