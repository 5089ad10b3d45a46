# cmake -P script: install into a temporary prefix, build the README's library
# example against it through the CMake package and through pkg-config, run
# both, and check that they write what the installed velconv writes.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
    endif()
    set(last_output "${out}" PARENT_SCOPE)
endfunction()

# The README shows the example as it is.
file(READ ${README} readme)
file(READ ${EXAMPLE} example)
string(FIND "${readme}" "```cpp\n${example}```" at)
if(at EQUAL -1)
    message(FATAL_ERROR "README.md does not show ${EXAMPLE} as it is")
endif()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f bin/velconv include/velmora/velmora.h lib/cmake/velmora/velmoraConfig.cmake
        lib/pkgconfig/velmora.pc share/man/man1/velconv.1)
    if(NOT EXISTS ${prefix}/${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
# The public header is the only one.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
if(NOT headers STREQUAL "velmora/velmora.h")
    message(FATAL_ERROR "installed headers: ${headers}")
endif()

# The bytes of a database file in hex, its creation and modification dates
# (bytes 36 to 43) left out: they are the time of the run.
function(database_without_dates path var)
    file(READ ${path} hex HEX)
    string(SUBSTRING "${hex}" 0 72 head)
    string(SUBSTRING "${hex}" 88 -1 tail)
    set(${var} "${head}${tail}" PARENT_SCOPE)
endfunction()

# velconv's own output, to compare the example's with.
run(${prefix}/bin/velconv ${SAMPLE} ${WORK_DIR}/velconv.pdb Sample)
foreach(f velconv.pdb velconv.dat)
    database_without_dates(${WORK_DIR}/${f} expected_${f})
endforeach()

function(check_example program name)
    run(${program} ${SAMPLE} ${WORK_DIR}/${name}.pdb ${WORK_DIR}/${name}.dat Sample)
    if(NOT last_output MATCHES "companion [1-9]")
        message(FATAL_ERROR "${name}: unexpected output: ${last_output}")
    endif()
    foreach(ext pdb dat)
        database_without_dates(${WORK_DIR}/${name}.${ext} got)
        if(NOT got STREQUAL expected_velconv.${ext})
            message(FATAL_ERROR "${name}.${ext} differs from velconv's")
        endif()
    endforeach()
endfunction()

# Through the CMake package; the consumer sets no language standard.
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_CXX_COMPILER=${CXX} -DEXAMPLE_SOURCE=${EXAMPLE})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
check_example(${WORK_DIR}/consumer/consumer cmake)

# Through pkg-config's flags, which name no standard: the compiler's default
# (C++17 for GCC 12) must do.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
run(${PKG_CONFIG} --cflags --libs velmora)
if(last_output MATCHES "-std=")
    message(FATAL_ERROR "pkg-config imposes a standard: ${last_output}")
endif()
separate_arguments(flags UNIX_COMMAND "${last_output}")
run(${CXX} -Wall -Wextra -Wpedantic -Werror ${EXAMPLE} ${flags} -o ${WORK_DIR}/consumer-pc)
check_example(${WORK_DIR}/consumer-pc pkgconfig)
