# cmake -P script: install into a scratch prefix, then build outside projects against it as a
# host client would: the consumer (links and runs), and the example host, which runs headless
# on a scripted pick of an installed sample cover and must print the avatar's size.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}")
    endif()
endfunction()

# build(<source dir> <build dir>): configures and builds an outside project against the prefix.
function(build source binary)
    run(${CMAKE_COMMAND} -S ${source} -B ${binary}
        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX}
        -DAVATARKIT_QT=${QT} -DAVATARKIT_PACKAGE=${PACKAGE})
    run(${CMAKE_COMMAND} --build ${binary})
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
# What a host finds beside the libraries: the demo, the catalogues and the sample covers.
# A Qt 6 build's libraries, demo and package are named apart from a Qt 5 build's.
foreach(installed
        bin/avatarkit-demo${SUFFIX}
        ${LIBDIR}/libavatarkit${SUFFIX}.so
        ${LIBDIR}/libZibUtils${SUFFIX}.so
        ${LIBDIR}/cmake/${PACKAGE}/${PACKAGE}Config.cmake
        share/avatarkit/translations/avatarkit_en.qm
        share/avatarkit/translations/avatarkit_de.qm
        share/avatarkit/covers/landscapes/package.json)
    if(NOT EXISTS ${prefix}/${installed})
        message(FATAL_ERROR "not installed: ${installed}")
    endif()
endforeach()

build(${CONSUMER_DIR} ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/consumer)

build(${EXAMPLE_DIR} ${WORK_DIR}/example)
build(${PICK_DIR} ${WORK_DIR}/scriptedpick)
# pick(<picture> [<avatar>]): the example host, headless, is given <picture> in its file dialog
# and must report the avatar; it saves the avatar in <avatar> where that is given.
function(pick picture)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env
            QT_QPA_PLATFORM=offscreen
            QT_PLUGIN_PATH=${WORK_DIR}/scriptedpick/plugins
            QT_QPA_GENERIC_PLUGINS=scriptedpick
            AVATARKIT_PICK=${picture}
            HOME=${WORK_DIR}/home XDG_CONFIG_HOME=${WORK_DIR}/home/config
            XDG_DATA_HOME=${WORK_DIR}/home/data
            ${WORK_DIR}/example/minimal-host ${ARGN}
        RESULT_VARIABLE rc OUTPUT_VARIABLE output TIMEOUT 60)
    if(NOT rc EQUAL 0 OR NOT output MATCHES "avatar 300 x 300")
        message(FATAL_ERROR "the example host did not receive the avatar of ${picture} (${rc}): "
            "${output}")
    endif()
    message(STATUS "example host, ${picture}: ${output}")
endfunction()

pick(${prefix}/share/avatarkit/covers/landscapes/meadow.png)

# Phone photos stored turned or mirrored, each tagged with the orientation that sets it upright:
# the installed host libraries must read them, and turn them, without any image plugin.
set(photos ${WORK_DIR}/photos)
file(MAKE_DIRECTORY ${photos})
run(${PHONE_PHOTOS} write ${photos})
foreach(photo photo.heic photo.avif photo.jxl)
    pick(${photos}/${photo} ${photos}/avatar-${photo}.png)
    run(${PHONE_PHOTOS} check ${photos}/avatar-${photo}.png)
endforeach()
