# halvora_wayland_protocol(TARGET XML SCANNER): generates the client header and the protocol code of
# one Wayland protocol's XML with wayland-scanner (at SCANNER) into the target's build
# folder, and builds them into the target. The caller enables C, which CMake allows only in a
# folder's own scope.
function(halvora_wayland_protocol target xml scanner)
    get_filename_component(name ${xml} NAME_WE)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/wayland)
    file(MAKE_DIRECTORY ${generated})
    add_custom_command(
        OUTPUT ${generated}/${name}-client-protocol.h ${generated}/${name}-protocol.c
        COMMAND ${scanner} client-header ${xml} ${generated}/${name}-client-protocol.h
        COMMAND ${scanner} private-code ${xml} ${generated}/${name}-protocol.c
        DEPENDS ${xml} VERBATIM)
    target_sources(${target} PRIVATE ${generated}/${name}-client-protocol.h
                   ${generated}/${name}-protocol.c)
    target_include_directories(${target} PRIVATE ${generated})
endfunction()
