# The tests of a Windows build made on Linux run under wine: CTest starts
# each test program through ${CMAKE_BINARY_DIR}/wine-run, in one wine prefix
# kept in the build folder, with the DLLs found where they were built.
find_program(CANTORA_WINE wine REQUIRED)
find_program(CANTORA_WINEBOOT wineboot REQUIRED)
find_program(CANTORA_WINESERVER wineserver REQUIRED)

# Wine shows Linux's / as drive Z:. The paths compiled into the tests, and
# those handed to them, are Windows paths there.
set(CANTORA_TEST_HOST_ROOT "Z:")

# The folders of the DLLs that the programs load: the compilers' runtime,
# Qt's, and each pkg-config library's bin/ or lib/ (where qrencode's CMake
# install puts its DLL).
set(wine_dll_folders)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
    endif()
    get_filename_component(folder "${found}" DIRECTORY)
    file(REAL_PATH "${folder}" folder)
    list(APPEND wine_dll_folders ${folder})
endforeach()
list(APPEND wine_dll_folders ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
foreach(library MPV ARCHIVE)
    list(APPEND wine_dll_folders ${${library}_PREFIX}/bin ${${library}_PREFIX}/lib)
endforeach()
# Linux tools that the tests start by name (ffmpeg, zip), through Windows
# stand-ins of the same names (LinuxTool.cpp), found first on the path.
set(CANTORA_WINE_TOOLS)
foreach(tool ffmpeg zip)
    add_executable(wine_tool_${tool} ${CMAKE_CURRENT_LIST_DIR}/LinuxTool.cpp)
    set_target_properties(wine_tool_${tool} PROPERTIES
        OUTPUT_NAME ${tool}
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/wine-tools)
    target_compile_definitions(wine_tool_${tool} PRIVATE
        CANTORA_LINUX_TOOL="${CANTORA_TEST_HOST_ROOT}${CMAKE_CURRENT_LIST_DIR}/tools/linux-tool")
    target_link_options(wine_tool_${tool} PRIVATE -static)
    list(APPEND CANTORA_WINE_TOOLS wine_tool_${tool})
endforeach()
list(PREPEND wine_dll_folders ${CMAKE_BINARY_DIR}/wine-tools)
list(REMOVE_DUPLICATES wine_dll_folders)
set(wine_path)
foreach(folder IN LISTS wine_dll_folders)
    string(REPLACE "/" "\\" folder "${CANTORA_TEST_HOST_ROOT}${folder}")
    list(APPEND wine_path "${folder}")
endforeach()

set(wine_prefix ${CMAKE_BINARY_DIR}/wine)
set(wine_plugins ${CANTORA_TEST_HOST_ROOT}${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS})
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)
