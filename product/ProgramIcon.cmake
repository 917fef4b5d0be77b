# A program's icon: its SVG drawing in product/icons, rendered at build time
# to every size that task bars and window managers ask for, and compiled
# into the program as the resource folder :/icons/<name>.
find_program(CANTORA_RSVG_CONVERT rsvg-convert REQUIRED)

function(add_program_icon target name)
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
endfunction()
