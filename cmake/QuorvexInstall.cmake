# What `cmake --install` puts where (the standard prefix layout), and the Debian package
# that `cpack -G DEB` builds from the same rules.
include(GNUInstallDirs)

set(qv_programs)
foreach(program quorvex qvdump qvlayers)
  if(TARGET ${program})
    list(APPEND qv_programs ${program})
  endif()
endforeach()
install(TARGETS ${qv_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(qv_desktop ${CMAKE_SOURCE_DIR}/resources/desktop)
if(QV_BUILD_GUI)
  install(FILES ${qv_desktop}/quorvex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${qv_desktop}/quorvex.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${qv_desktop}/quorvex-layers.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvex")
set(CPACK_PACKAGE_CONTACT "Quorvex developers <developers@quorvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Image viewer with freely rotating layers")
set(CPACK_PACKAGE_DESCRIPTION
    "Opens BMP, JPEG, PNG and more, with their saved layers (.lyr), fitted to the window;\n"
    "layers turn freely with the mouse. Includes the command-line tools qvdump and qvlayers.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The dependencies are the shared libraries the programs link, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
