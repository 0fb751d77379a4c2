cmake_minimum_required(VERSION 3.16)

# cmake -P script: reads the dynamic symbols of built libraries and holds them to their seams.
#   -DMODE=host-calls  every symbol the module (MODULE, its file) takes from HOST_LIBRARIES
#                      ("|"-separated) is an operation listed in HOST_OPERATIONS
#   -DMODE=exports     every symbol the library LIBRARY (its file) defines for others belongs to
#                      one of the classes in PUBLIC_CLASSES ("|"-separated), and each of those
#                      classes is there
# NM is nm of the toolchain.

# dynamic_symbols(<out> <file> <nm option>): the demangled names nm lists with the option.
function(dynamic_symbols out file option)
    execute_process(COMMAND ${NM} -D -C ${option} ${file}
        RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE errors)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${file}: ${errors}")
    endif()
    string(REPLACE ";" "\\;" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    set(names)
    foreach(line IN LISTS lines)
        # "<address> T name" for a definition, "<spaces> U name" for a use.
        if(line MATCHES "^[0-9a-f ]+ [A-Za-z] (.+)$")
            # Versioned names ("qt_version_tag@Qt_5") are Qt's or the C library's.
            string(REGEX REPLACE "@.*$" "" name "${CMAKE_MATCH_1}")
            list(APPEND names "${name}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES names)
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

# report(<what> <names...>): fails with the names, one a line.
function(report what)
    list(JOIN ARGN "\n  " lines)
    message(FATAL_ERROR "${what}:\n  ${lines}")
endfunction()

if(MODE STREQUAL "host-calls")
    set(host)
    string(REPLACE "|" ";" libraries "${HOST_LIBRARIES}")
    foreach(library IN LISTS libraries)
        dynamic_symbols(defined ${library} --defined-only)
        list(LENGTH defined count)
        if(count LESS 10)
            report("too few symbols in ${library} for nm to have read it" ${defined})
        endif()
        list(APPEND host ${defined})
    endforeach()

    file(STRINGS ${HOST_OPERATIONS} entries)
    set(allowed)
    foreach(entry IN LISTS entries)
        if(entry MATCHES "^#" OR entry STREQUAL "")
            continue()
        elseif(entry MATCHES "^QObject: (.+)$")
            set(class ${CMAKE_MATCH_1})
            list(APPEND allowed "${class}::~${class}()" "${class}::staticMetaObject"
                "${class}::metaObject() const" "${class}::qt_metacast(char const*)"
                "${class}::qt_metacall(QMetaObject::Call, int, void**)" "typeinfo for ${class}")
        else()
            list(APPEND allowed "${entry}")
            # The class's type information comes with it: the sanitizers' checks of virtual
            # calls refer to it.
            if(entry MATCHES "^([A-Za-z_:]+)::[~A-Za-z_]+\\(")
                list(APPEND allowed "typeinfo for ${CMAKE_MATCH_1}")
            endif()
        endif()
    endforeach()

    dynamic_symbols(used ${MODULE} --undefined-only)
    set(taken)
    set(unlisted)
    foreach(name IN LISTS used)
        if(NOT name IN_LIST host)
            continue()
        endif()
        list(APPEND taken "${name}")
        if(NOT name IN_LIST allowed)
            list(APPEND unlisted "${name}")
        endif()
    endforeach()
    if(unlisted)
        report("the module calls host operations outside its list" ${unlisted})
    endif()
    # The module builds on every one of the four libraries; none found means nm read nothing.
    list(LENGTH taken count)
    if(count LESS 20)
        report("the module takes too few host symbols for nm to have read it" ${taken})
    endif()
    message(STATUS "${count} host symbols, all listed")
elseif(MODE STREQUAL "exports")
    string(REPLACE "|" ";" classes "${PUBLIC_CLASSES}")
    dynamic_symbols(defined ${LIBRARY} --defined-only)
    set(foreign)
    set(found)
    foreach(name IN LISTS defined)
        # The symbols the linker defines in every shared object.
        if(name MATCHES "^(_init|_fini|_edata|_end|__bss_start)$")
            continue()
        endif()
        set(owned FALSE)
        foreach(class IN LISTS classes)
            if(name MATCHES "^((vtable|typeinfo|typeinfo name) for ${class}$|(non-virtual thunk to )?${class}::)")
                set(owned TRUE)
                list(APPEND found ${class})
            endif()
        endforeach()
        if(NOT owned)
            list(APPEND foreign "${name}")
        endif()
    endforeach()
    if(foreign)
        report("${LIBRARY} exports symbols of no public class" ${foreign})
    endif()
    # Each public class is there, so that the check above cannot pass on an empty table.
    foreach(class IN LISTS classes)
        if(NOT class IN_LIST found)
            report("${LIBRARY} does not export" ${class})
        endif()
    endforeach()
    list(LENGTH defined count)
    message(STATUS "${count} exported symbols, all of the public classes")
else()
    message(FATAL_ERROR "MODE must be host-calls or exports, not '${MODE}'")
endif()
