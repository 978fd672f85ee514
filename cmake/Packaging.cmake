# Installation layout and the Debian package.
#
#   cmake --install <build> [--prefix DIR]   installs the programs, the menu entry and the icon
#   cpack -G DEB  (run in the build folder)    makes kr400m_<version>_amd64.deb
#
# Included at the end of the top-level CMakeLists.txt, after sim/ and tests/ were added,
# so that the simulator target and enable_testing() are already known here.

include(GNUInstallDirs)

set(KR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KR_ICON_DIR ${PROJECT_SOURCE_DIR}/src/app/resources)

# The gateway parameter tool "KRGWT3.EXE" is looked for beside the running executable,
# so the programs go straight into bin/ with nothing in between.
install(TARGETS kr400m RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kr400m-sim)
  install(TARGETS kr400m-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${KR_PACKAGING_DIR}/kr400m.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KR_ICON_DIR}/kr400m.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES ${KR_ICON_DIR}/kr400m.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian package. The shared libraries the programs link (Qt 6, libjpeg, libstdc++ ...)
# are found by dpkg-shlibdeps; the fonts the window maps its design fonts to are loaded
# through fontconfig at run time, so that dependency is declared by hand.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kr400m)
set(CPACK_PACKAGE_VENDOR "kr400m")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "kr400m maintainers <kr400m@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Configuration and test tool for the KR400-M HART transducer gateway")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
# CPack puts the summary in front and indents the lines as the control file wants.
set(KR_LONG_DESCRIPTION "The operator's desktop tool for the KR400-M series HART transducer: one
window that talks to one gateway over an RS485 serial port or a TCP connection,
reads and writes its parameters, and sends HART commands through it to the
field instruments.")
if(TARGET kr400m-sim)
  string(APPEND KR_LONG_DESCRIPTION "\nAlso contains kr400m-sim, a gateway simulator for trying the tool without
hardware.")
endif()
string(APPEND KR_LONG_DESCRIPTION "\n\nOpening a serial port needs the user in the dialout group.")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${KR_LONG_DESCRIPTION}")
include(CPack)

if(KR_BUILD_TESTS)
  if(TARGET kr400m-sim)
    set(KR_PACKAGE_HAS_SIM with-sim)
  else()
    set(KR_PACKAGE_HAS_SIM without-sim)
  endif()
  add_test(NAME package/check_package
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/check_package.sh ${PROJECT_BINARY_DIR} ${KR_PACKAGE_HAS_SIM})
  set_tests_properties(package/check_package PROPERTIES TIMEOUT 120)
endif()
