# Installation layout and the Debian package.
#
#   cmake --install <build> [--prefix DIR]   installs the programs, their manual pages, the menu
#                                              entry, the icon, the AppStream metadata and the docs
#   cpack -G DEB  (run in the build folder)    makes kr400m_<version>_amd64.deb
#
# Included at the end of the top-level CMakeLists.txt, after every subdirectory was added,
# so that the program targets and enable_testing() are already known here.

include(GNUInstallDirs)

set(KR_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KR_ICON_DIR ${PROJECT_SOURCE_DIR}/src/app/resources)
# The menu entry's file name without ".desktop"; also the AppStream id.
set(KR_APP_ID org.example.kr400m)

# Debian's modes whatever the umask of the clone or the build: 755 for folders.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The installed programs: each has a manual page packaging/man/<program>.1.
set(KR_PROGRAMS kr400m)
foreach(program kr400m-sim kr400m-cli kr400m-exporter)
  if(TARGET ${program})
    list(APPEND KR_PROGRAMS ${program})
  endif()
endforeach()

# Manual pages and the changelog go in compressed with gzip -9n (no name, no time stamp),
# as Debian wants them; made at build time from the plain files in packaging/.
set(KR_COMPRESSED_DIR ${PROJECT_BINARY_DIR}/packaging)
set(KR_COMPRESSED_FILES)
function(kr_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND gzip -9n -c ${source} > ${output}
                     DEPENDS ${source}
                     COMMENT "Compressing ${source}")
  set(KR_COMPRESSED_FILES ${KR_COMPRESSED_FILES} ${output} PARENT_SCOPE)
endfunction()
foreach(program ${KR_PROGRAMS})
  kr_gzip(${KR_PACKAGING_DIR}/man/${program}.1 ${KR_COMPRESSED_DIR}/man/${program}.1.gz)
  install(FILES ${KR_COMPRESSED_DIR}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
kr_gzip(${KR_PACKAGING_DIR}/changelog ${KR_COMPRESSED_DIR}/changelog.gz)
file(MAKE_DIRECTORY ${KR_COMPRESSED_DIR}/man)
add_custom_target(kr_package_docs ALL DEPENDS ${KR_COMPRESSED_FILES})

# AppStream metadata, naming the programs this build installs.
set(KR_METAINFO_BINARIES)
foreach(program ${KR_PROGRAMS})
  string(APPEND KR_METAINFO_BINARIES "    <binary>${program}</binary>\n")
endforeach()
set(KR_METAINFO_EXTRAS)
if(TARGET kr400m-sim)
  string(APPEND KR_METAINFO_EXTRAS "    <p>Also contains kr400m-sim, a simulated gateway for trying the tool without hardware.</p>\n")
endif()
if(TARGET kr400m-cli)
  string(APPEND KR_METAINFO_EXTRAS "    <p>Also contains kr400m-cli, which queries, sets, backs up and restores a gateway from the command line.</p>\n")
endif()
if(TARGET kr400m-exporter)
  string(APPEND KR_METAINFO_EXTRAS "    <p>Also contains kr400m-exporter, which serves Prometheus metrics of many gateways and their instruments.</p>\n")
endif()
configure_file(${KR_PACKAGING_DIR}/${KR_APP_ID}.metainfo.xml.in ${KR_COMPRESSED_DIR}/${KR_APP_ID}.metainfo.xml @ONLY)

# The gateway parameter tool "KRGWT3.EXE" is looked for beside the running executable,
# so the programs go straight into bin/ with nothing in between.
install(TARGETS ${KR_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${KR_PACKAGING_DIR}/${KR_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KR_COMPRESSED_DIR}/${KR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KR_ICON_DIR}/kr400m.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
install(FILES ${KR_ICON_DIR}/kr400m.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The licence in Debian's machine-readable form, and the changelog.
install(FILES ${KR_PACKAGING_DIR}/copyright ${KR_COMPRESSED_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The exporter's sample configuration and the Prometheus scrape configuration that goes with it.
if(TARGET kr400m-exporter)
  install(FILES ${KR_PACKAGING_DIR}/kr400m-exporter.yml ${KR_PACKAGING_DIR}/prometheus-kr400m.yml
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
endif()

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
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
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
if(TARGET kr400m-cli)
  string(APPEND KR_LONG_DESCRIPTION "\nAlso contains kr400m-cli, which queries, sets, backs up and restores a
gateway from the command line.")
endif()
if(TARGET kr400m-exporter)
  string(APPEND KR_LONG_DESCRIPTION "\nAlso contains kr400m-exporter, which serves Prometheus metrics of many
gateways and their HART instruments.")
endif()
string(APPEND KR_LONG_DESCRIPTION "\n\nOpening a serial port needs the user in the dialout group.")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${KR_LONG_DESCRIPTION}")
include(CPack)

if(KR_BUILD_TESTS)
  # Builds the package, checks its contents and runs lintian and the AppStream validator on it.
  add_test(NAME package/check_package
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/package/check_package.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                   ${KR_APP_ID} ${KR_PROGRAMS})
  set_tests_properties(package/check_package PROPERTIES TIMEOUT 300)
endif()
