# Run by CPack once it has laid out what the installer will hold (CPACK_PRE_BUILD_SCRIPTS):
# writes program-files.nsh beside it, the uninstaller's list of exactly those files and their
# folders. CPack's own list cannot be told that a file still in use (by another user's copy of
# the widget, say) is to go at the next restart, which Delete /REBOOTOK does.
if(NOT CPACK_GENERATOR STREQUAL "NSIS")
    return()
endif()
set(staging "${CPACK_TEMPORARY_DIRECTORY}")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${staging}" "${staging}/*")
file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${staging}" "${staging}/*")
set(folders ${entries})
if(files)
    list(REMOVE_ITEM folders ${files})
endif()
if(NOT files)
    message(FATAL_ERROR "program-files.cmake: CPack laid out nothing in ${staging}")
endif()

set(text "; What the uninstaller removes: every file the installer holds, then their folders,\n")
string(APPEND text "; deepest first. Made by packaging/windows/program-files.cmake.\n")
string(APPEND text "!macro HALVORA_REMOVE_PROGRAM_FILES\n")
list(SORT files)
foreach(file IN LISTS files)
    string(REPLACE "/" "\\" file "${file}")
    string(APPEND text "    Delete /REBOOTOK \"$INSTDIR\\${file}\"\n")
endforeach()
# Sorted backwards, a folder comes after everything inside it.
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
    string(REPLACE "/" "\\" folder "${folder}")
    string(APPEND text "    RMDir /REBOOTOK \"$INSTDIR\\${folder}\"\n")
endforeach()
string(APPEND text "!macroend\n")
file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/program-files.nsh" "${text}")
