# A program's icon: its SVG drawing in product/icons, rendered at build time
# to every size that task bars and window managers ask for, and compiled
# into the program as the resource folder :/icons/<name>. On Windows the
# program file carries it too, as an .ico in its resources with the version.
find_program(CANTORA_RSVG_CONVERT rsvg-convert REQUIRED)
if(WIN32)
    enable_language(RC)
    find_program(CANTORA_ICOTOOL icotool REQUIRED)
endif()

# description: what Explorer shows for the program file.
function(add_program_icon target name description)
    set(svg ${PROJECT_SOURCE_DIR}/product/icons/${name}.svg)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/icons/${name})
    set(pngs)
    foreach(size 16 24 32 48 64 128 256)
        set(png ${folder}/${size}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
            COMMAND ${CANTORA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
            DEPENDS ${svg}
            VERBATIM)
        list(APPEND pngs ${png})
    endforeach()
    qt_add_resources(${target} ${name}_icon PREFIX /icons/${name} BASE ${folder} FILES ${pngs})
    if(WIN32)
        windows_program_resources(${target} ${folder} "${description}")
    endif()
endfunction()

# The sizes that Explorer and the task bar pick from; the 256 one is kept as
# PNG inside the .ico, as Windows expects at that size.
function(windows_program_resources target folder description)
    set(icon ${folder}/${target}.ico)
    add_custom_command(OUTPUT ${icon}
        COMMAND ${CANTORA_ICOTOOL} -c -o ${icon} ${folder}/16.png ${folder}/32.png ${folder}/48.png
                -r ${folder}/256.png
        DEPENDS ${folder}/16.png ${folder}/32.png ${folder}/48.png ${folder}/256.png
        VERBATIM)
    set(program ${target})
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/product/windows/Program.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${icon})
    target_sources(${target} PRIVATE ${rc})
endfunction()
