# cmake --install: the programs, their manual pages, the static libraries
# with the one public header include/velmora/velmora.h, a CMake package
# (find_package(velmora), target velmora::velmora) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The libraries, users after what they build on (the pkg-config file lists them reversed).
set(vel_libraries vel_streams vel_pdb vel_doc vel_rtfread vel_writer vel_rtfwrite vel_doc2rtf
    vel_rtf2doc vel_api)
set_target_properties(velmora PROPERTIES EXPORT_NAME velmora)

install(TARGETS vel_options velmora ${vel_libraries} EXPORT velmoraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS velconv veldump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/velmora/velmora.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velmora)
install(FILES ${CMAKE_SOURCE_DIR}/man/velconv.1 ${CMAKE_SOURCE_DIR}/man/veldump.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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
set(vel_link_order ${vel_libraries})
list(REVERSE vel_link_order)
foreach(lib ${vel_link_order})
    string(APPEND vel_pc_libs " -l${lib}")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/velmora.pc.in ${CMAKE_BINARY_DIR}/velmora.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/velmora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
