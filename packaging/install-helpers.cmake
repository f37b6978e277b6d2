# Helpers for the install rules.
#
# `cmake --install` lists the files it installed in install_manifest.txt, but not the folders it
# had to make for them. So that packaging/uninstall can remove those as well, the first install
# rule notes each folder the install is about to make (a destination, or a parent of one, that
# does not exist yet) in install_folders.txt beside the manifest. A staged install (DESTDIR, as
# cpack makes) makes folders in a scratch tree and is not noted.

# Notes an install destination, relative to the prefix.
function(halvora_install_folder destination)
    set_property(TARGET halvora APPEND PROPERTY HALVORA_INSTALL_FOLDERS ${destination})
endfunction()

install(CODE "set(halvora_folders_file \"${CMAKE_BINARY_DIR}/install_folders.txt\")")
install(CODE [[
if("$ENV{DESTDIR}" STREQUAL "")
    set(noted)
    if(EXISTS "${halvora_folders_file}")
        file(STRINGS "${halvora_folders_file}" noted)
    endif()
    foreach(destination IN ITEMS $<TARGET_PROPERTY:halvora,HALVORA_INSTALL_FOLDERS>)
        cmake_path(ABSOLUTE_PATH destination BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
                   NORMALIZE OUTPUT_VARIABLE folder)
        while(NOT EXISTS "${folder}")
            list(APPEND noted "${folder}")
            cmake_path(GET folder PARENT_PATH folder)
        endwhile()
    endforeach()
    list(REMOVE_DUPLICATES noted)
    list(JOIN noted "\n" text)
    file(WRITE "${halvora_folders_file}" "${text}\n")
endif()
]])

# Compresses `source` (relative to the current source folder) into `output` (a file name ending
# in .gz, made in the current binary folder) as Debian wants installed documentation: gzip -9n,
# without the name and time, so that the same text always packs to the same bytes.
function(halvora_gzip source output)
    find_program(HALVORA_GZIP gzip REQUIRED)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    set(packed "${CMAKE_CURRENT_BINARY_DIR}/${output}")
    string(REGEX REPLACE "\\.gz$" "" plain "${packed}")
    add_custom_command(OUTPUT "${packed}"
        COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${plain}"
        COMMAND "${HALVORA_GZIP}" -9nf "${plain}"
        DEPENDS "${source}"
        VERBATIM)
    string(MAKE_C_IDENTIFIER "${output}" name)
    add_custom_target(gzip_${name} ALL DEPENDS "${packed}")
endfunction()
