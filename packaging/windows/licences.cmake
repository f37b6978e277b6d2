# The licences of what the Windows build ships, made into one folder at configure time from the
# files installed on this machine, so that they always belong to what is packed:
#   halvora_windows_licences(<folder> <runtime DLL paths>)
# Halvora's own LICENSE; Debian's LGPL-3 and GPL-3; a notice of where Qt's source is, with
# Debian's copyright file of that source; and, for each MinGW runtime DLL, Debian's copyright
# file of the package it comes from, which holds the licence and its exceptions.
include_guard(GLOBAL)

# Each runtime DLL and the name its licence goes by in the folder.
set(HALVORA_RUNTIME_LICENCES
    "libstdc++-6.dll=GCC-runtime.txt"
    "libgcc_s_seh-1.dll=GCC-runtime.txt"
    "libwinpthread-1.dll=winpthreads.txt")

# The Debian copyright file of the package that installed the file.
function(halvora_copyright_of file out)
    file(REAL_PATH "${file}" path)
    execute_process(COMMAND dpkg-query -S "${path}" OUTPUT_VARIABLE owner
                    RESULT_VARIABLE status ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX REPLACE ":.*" "" package "${owner}")
    set(copyright /usr/share/doc/${package}/copyright)
    if(NOT status EQUAL 0 OR NOT EXISTS "${copyright}")
        message(FATAL_ERROR "no Debian package owns ${path}, or it has no ${copyright}: the "
                            "licence of what ships must come from the package it was built by")
    endif()
    set(${out} "${copyright}" PARENT_SCOPE)
endfunction()

function(halvora_windows_licences folder runtime_dlls)
    set(templates ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/licenses)
    file(REMOVE_RECURSE "${folder}")
    set(sources
        "${PROJECT_SOURCE_DIR}/LICENSE=Halvora.txt"
        "/usr/share/common-licenses/LGPL-3=LGPL-3.txt"
        "/usr/share/common-licenses/GPL-3=GPL-3.txt"
        "${QT6_INSTALL_PREFIX}/debian-copyright=Qt-copyright.txt")

    set(runtime_lines "")
    foreach(dll_path IN LISTS runtime_dlls)
        get_filename_component(dll "${dll_path}" NAME)
        set(name "")
        foreach(entry IN LISTS HALVORA_RUNTIME_LICENCES)
            string(FIND "${entry}" "=" at)
            string(SUBSTRING "${entry}" 0 ${at} entry_dll)
            if(entry_dll STREQUAL dll)
                math(EXPR at "${at} + 1")
                string(SUBSTRING "${entry}" ${at} -1 name)
            endif()
        endforeach()
        if(NOT name)
            message(FATAL_ERROR "${dll} ships without a licence: name it in "
                                "HALVORA_RUNTIME_LICENCES (packaging/windows/licences.cmake)")
        endif()
        halvora_copyright_of("${dll_path}" copyright)
        list(APPEND sources "${copyright}=${name}")
        string(APPEND runtime_lines "${name} for ${dll}: Debian's copyright file of the package "
                                    "it comes from.\n")
    endforeach()

    foreach(entry IN LISTS sources)
        string(REGEX MATCH "^(.*)=([^=]*)$" _ "${entry}")
        set(from "${CMAKE_MATCH_1}")
        set(to "${CMAKE_MATCH_2}")
        if(NOT EXISTS "${from}")
            message(FATAL_ERROR "${from} is missing, and the Windows build ships its text as "
                                "licenses/${to}")
        endif()
        # Two DLLs of one package share their file; two packages may not share a name.
        if(EXISTS "${folder}/${to}")
            file(READ "${from}" new)
            file(READ "${folder}/${to}" old)
            if(NOT new STREQUAL old)
                message(FATAL_ERROR "licenses/${to} would hold two different texts")
            endif()
        endif()
        configure_file("${from}" "${folder}/${to}" COPYONLY)
    endforeach()

    # What build-qt recorded of the source it built; a Qt cache built before it recorded
    # anything gives the rule alone, which names the same patches.
    set(record "${QT6_INSTALL_PREFIX}/halvora-qt-source.txt")
    set(HALVORA_QT_SOURCE "version ${Qt6_VERSION}")
    set(HALVORA_QT_PATCH_LINES "")
    if(EXISTS "${record}")
        file(STRINGS "${record}" lines)
        list(POP_FRONT lines version)
        set(HALVORA_QT_SOURCE "version ${version}")
        if(lines)
            list(JOIN lines "\n    " patches)
            set(HALVORA_QT_PATCH_LINES "\n\nThe patches applied, in this order:\n    ${patches}")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${record}")
    endif()
    set(HALVORA_RUNTIME_LICENCE_LINES "${runtime_lines}")
    configure_file(${templates}/README.txt.in "${folder}/README.txt" @ONLY)
    configure_file(${templates}/Qt.txt.in "${folder}/Qt.txt" @ONLY)
endfunction()
