# The runtime DLLs that every program MinGW-w64 builds loads, wherever this compiler keeps them:
#   halvora_mingw_runtime(<found> <missing>)
# sets <found> to the full paths of those the compiler knows and <missing> to the names of the
# others.
include_guard(GLOBAL)

function(halvora_mingw_runtime found missing)
    set(paths)
    set(names)
    foreach(dll IN ITEMS libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
        # The compiler answers with the bare name for a file it cannot find.
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                        OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
            list(APPEND paths "${path}")
        else()
            list(APPEND names ${dll})
        endif()
    endforeach()
    set(${found} ${paths} PARENT_SCOPE)
    set(${missing} ${names} PARENT_SCOPE)
endfunction()
