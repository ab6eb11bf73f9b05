# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts where, the same for the Debian package that
# scripts/package makes with debhelper (debian/), which installs with the
# prefix /usr. The paths come from GNUInstallDirs; those that the
# installed files name (the unit's command line, the man pages' FILES) are
# filled into them here.
include(GNUInstallDirs)

# systemd reads units from /lib/systemd/system (a Debian 12 package's place)
# and from /usr/local/lib/systemd/system; logrotate reads /etc/logrotate.d
# only. Other prefixes keep both under the prefix. Either can be given.
set(HOPSTONE_INSTALL_UNIT_DIR "" CACHE PATH
    "Folder for hopstone.service (empty: from the install prefix)")
set(HOPSTONE_INSTALL_LOGROTATE_DIR "" CACHE PATH
    "Folder for the logrotate file (empty: from the install prefix)")
if(HOPSTONE_INSTALL_UNIT_DIR)
  set(HOPSTONE_UNIT_DIR ${HOPSTONE_INSTALL_UNIT_DIR})
elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(HOPSTONE_UNIT_DIR /lib/systemd/system)
else()
  set(HOPSTONE_UNIT_DIR ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
endif()
if(HOPSTONE_INSTALL_LOGROTATE_DIR)
  set(HOPSTONE_LOGROTATE_DIR ${HOPSTONE_INSTALL_LOGROTATE_DIR})
elseif(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  set(HOPSTONE_LOGROTATE_DIR /etc/logrotate.d)
else()
  set(HOPSTONE_LOGROTATE_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/logrotate.d)
endif()
set(HOPSTONE_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
set(HOPSTONE_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
set(HOPSTONE_CONFIG_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/hopstone)
set(HOPSTONE_CONFIG_FILE ${HOPSTONE_CONFIG_DIR}/HOPSTONE.INI)
# The service's device and options (the unit's EnvironmentFile=), in
# /etc/default as the logrotate file is in /etc/logrotate.d.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  set(HOPSTONE_DEFAULT_DIR /etc/default)
else()
  set(HOPSTONE_DEFAULT_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default)
endif()
set(HOPSTONE_DEFAULT_FILE ${HOPSTONE_DEFAULT_DIR}/hopstone)

configure_file(${CMAKE_SOURCE_DIR}/contrib/hopstone.service.in
               ${CMAKE_BINARY_DIR}/contrib/hopstone.service @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/contrib/HOPSTONE.INI.in
               ${CMAKE_BINARY_DIR}/contrib/HOPSTONE.INI @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/contrib/hopstone.default
               ${CMAKE_BINARY_DIR}/contrib/default/hopstone COPYONLY)

install(TARGETS hopstone RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The simulator keeps its build name, which the tests run, and is installed
# under a name of the project's own.
install(PROGRAMS $<TARGET_FILE:kisssim> DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME hopstone-kisssim)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
      \"\$ENV{DESTDIR}${HOPSTONE_BINDIR}/hopstone-kisssim\")
  endif()")

install(FILES ${CMAKE_BINARY_DIR}/contrib/hopstone.service
        DESTINATION ${HOPSTONE_UNIT_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/contrib/hopstone.logrotate
        DESTINATION ${HOPSTONE_LOGROTATE_DIR} RENAME hopstone)

# The example station, as shipped, and the demo's traffic for the simulator.
install(FILES ${CMAKE_BINARY_DIR}/contrib/HOPSTONE.INI
              ${CMAKE_SOURCE_DIR}/demo/traffic.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${CMAKE_SOURCE_DIR}/contrib/hopstone.default
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples RENAME default-hopstone)
install(FILES ${CMAKE_SOURCE_DIR}/README.md
              ${CMAKE_SOURCE_DIR}/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The station's configuration and the service's settings: the examples,
# unless a file is there already, so that installing again keeps the
# operator's settings. (In the package they are conffiles, which dpkg keeps
# the same way.)
install(CODE "
  foreach(pair \"${CMAKE_BINARY_DIR}/contrib/HOPSTONE.INI|${HOPSTONE_CONFIG_DIR}\"
               \"${CMAKE_BINARY_DIR}/contrib/default/hopstone|${HOPSTONE_DEFAULT_DIR}\")
    string(REPLACE \"|\" \";\" pair \"\${pair}\")
    list(GET pair 0 source)
    list(GET pair 1 folder)
    get_filename_component(name \"\${source}\" NAME)
    set(installed \"\$ENV{DESTDIR}\${folder}/\${name}\")
    if(EXISTS \"\${installed}\")
      message(STATUS \"Keeping: \${installed} (the example is in ${HOPSTONE_DOCDIR}/examples)\")
    else()
      file(INSTALL \"\${source}\" DESTINATION \"\${folder}\"
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()")
