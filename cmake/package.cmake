# The Debian package, made by CPack's DEB generator: scripts/package
# configures a build with the prefix /usr and runs cpack, which installs
# what cmake/install.cmake and man/ install into a staging folder and packs
# it as hopstone_VERSION_ARCH.deb. The version is the project's.
set(HOPSTONE_PACKAGE_MAINTAINER "HOPSTONE developers <hopstone@example.org>"
    CACHE STRING "The Maintainer of the Debian package")
string(TIMESTAMP HOPSTONE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(deb ${CMAKE_SOURCE_DIR}/packaging/deb)
set(control ${CMAKE_BINARY_DIR}/packaging/deb)
configure_file(${deb}/changelog.in ${control}/changelog @ONLY)
# Every file under /etc is the operator's to change: dpkg keeps an edited
# one on upgrade and asks before it replaces it.
file(WRITE ${control}/conffiles
     "${HOPSTONE_CONFIG_FILE}\n${HOPSTONE_DEFAULT_FILE}\n${HOPSTONE_LOGROTATE_DIR}/hopstone\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hopstone)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The HOPSTONE developers")
set(CPACK_PACKAGE_CONTACT ${HOPSTONE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "unattended APRS digipeater for one or two KISS TNCs")
set(CPACK_PACKAGE_DESCRIPTION
    "HOPSTONE reads AX.25 UI frames from one or two KISS TNCs on serial ports,
pseudo-terminals or TCP connections, shows every frame on an 80x25 terminal
console or, as a systemd service, in the journal, repeats the frames
addressed through its call, its aliases, its flood, trace and directional
aliases, holds back duplicates, and identifies itself with channel-activity
figures. A path policy of hop limit, used-up aliases, direct-only and
delayed repeating makes it a wide-area or a fill-in station of today's APRS
networks.

The service is installed but not enabled: edit /etc/hopstone/HOPSTONE.INI,
then run systemctl enable --now hopstone. The package also has
hopstone-kisssim, a simulated KISS TNC to try a configuration without a
radio.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, found by dpkg-shlibdeps; adduser for the
# system user.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS logrotate)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${deb}/postinst ${deb}/prerm ${deb}/postrm ${control}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Installed with DESTDIR into the staging folder, so that the absolute
# folders (/etc, /lib/systemd/system) land inside it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
# The programs' notes stripped, the man pages compressed and the changelog
# added, as Debian wants them.
set(CPACK_PRE_BUILD_SCRIPTS ${deb}/finish-staging.cmake)
set(CPACK_HOPSTONE_STRIP ${CMAKE_STRIP})
set(CPACK_HOPSTONE_BIN_DIR ${CMAKE_INSTALL_FULL_BINDIR})
set(CPACK_HOPSTONE_MAN_DIR ${CMAKE_INSTALL_FULL_MANDIR}/man1)
set(CPACK_HOPSTONE_DOC_DIR ${CMAKE_INSTALL_FULL_DOCDIR})
set(CPACK_HOPSTONE_CHANGELOG ${control}/changelog)
include(CPack)
