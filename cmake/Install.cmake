# cmake --install: the program, its manual page, the static libraries with
# their headers under include/velmora/, a CMake package (find_package(velmora),
# target velmora::velmora) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(vel_install_targets vel_options velmora)
foreach(lib vel_streams vel_pdb vel_doc vel_rtfread vel_writer vel_rtfwrite vel_doc2rtf
        vel_rtf2doc vel_cli)
    if(TARGET ${lib})
        list(APPEND vel_install_targets ${lib})
    endif()
endforeach()
set_target_properties(velmora PROPERTIES EXPORT_NAME velmora)

install(TARGETS ${vel_install_targets} EXPORT velmoraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(prog velconv veldump)
    if(TARGET ${prog})
        install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    endif()
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/src/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velmora
        FILES_MATCHING PATTERN "*.h")
foreach(page velconv.1 veldump.1)
    if(EXISTS ${CMAKE_SOURCE_DIR}/man/${page})
        install(FILES ${CMAKE_SOURCE_DIR}/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
endforeach()

install(EXPORT velmoraTargets NAMESPACE velmora:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/velmora)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/velmoraConfig.cmake.in
    ${CMAKE_BINARY_DIR}/velmoraConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/velmora)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/velmoraConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/velmoraConfig.cmake ${CMAKE_BINARY_DIR}/velmoraConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/velmora)

# pkg-config: the libraries in link order (users first).
set(vel_pc_libs "")
foreach(lib vel_cli vel_rtf2doc vel_doc2rtf vel_rtfwrite vel_writer vel_rtfread vel_doc
        vel_pdb vel_streams)
    if(TARGET ${lib})
        string(APPEND vel_pc_libs " -l${lib}")
    endif()
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/velmora.pc.in ${CMAKE_BINARY_DIR}/velmora.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/velmora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
