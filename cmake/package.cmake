# What an installation holds besides the programs and the help texts, and the
# Debian package made of it (`make package`, CPack's DEB generator); on
# Windows the installer instead (installer.cmake). Installed:
# both manual pages and bash completion for both programs. The package adds
# the Debian layout: manual pages gzipped, the copyright file and the
# changelog. Configure with CMAKE_INSTALL_PREFIX=/usr for a package:
# hx715util looks for its help texts under the prefix it was built for.

set(HX_PACKAGE_NAME hx715util)
set(HX_PACKAGE_MAINTAINER "HX715 utility maintainers <hx715util@example.org>"
    CACHE STRING "Maintainer of the Debian package: a name and <mail address>")
set(HX_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${HX_PACKAGE_NAME})
set(HX_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)

# The package's changelog, newest entry first. A new version of the project
# wants an entry of its own here: make check holds the newest entry's version
# against the package's.
set(HX_PACKAGE_CHANGELOG [=[
hx715util (1.0) unstable; urgency=medium

  * First package: hx715util and the emulated radio hx715-radio, the help
    texts, manual pages and bash completion.

 -- @HX_PACKAGE_MAINTAINER@  Sat, 26 Dec 2026 00:00:00 +0000
]=])

set(HX_PACKAGE_COPYRIGHT [=[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: hx715util
Upstream-Contact: @HX_PACKAGE_MAINTAINER@

Files: *
Copyright: 2026 the HX715 utility developers
License: all-rights-reserved
 No licence terms have been published for this software; until they are,
 the copyright holders reserve all rights.
]=])

# What both packages say of themselves: the Debian package and the Windows
# installer (installer.cmake) are made from the same description.
set(CPACK_PACKAGE_NAME ${HX_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "HX715 utility developers")
set(CPACK_PACKAGE_CONTACT ${HX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service utility for the HX715 portable two-way radio")
set(CPACK_PACKAGE_DESCRIPTION [=[
hx715util reads, programs, saves, loads and edits the configuration memory
(the codeplug) of an HX715 radio connected to a serial port through the
programming cable, in an 80x25 text screen driven by the function keys. It
also drives the radio's keypad, shows its front cover display, monitors the
radio's accessory bus and sends hand-made messages on it.

Given a codeplug file name it programs the radio unattended, with an outcome
line and an exit status for scripts; --read, --verify, --backup, --device and
--trace serve a shop that programs a fleet.]=])
set(CPACK_STRIP_FILES ON)

if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/installer.cmake)
    include(CPack)
    return()
endif()

install(FILES ${CMAKE_SOURCE_DIR}/doc/hx715util.1 ${CMAKE_SOURCE_DIR}/doc/hx715-radio.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/completion/hx715util ${CMAKE_SOURCE_DIR}/completion/hx715-radio
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

string(APPEND CPACK_PACKAGE_DESCRIPTION [=[


The package also holds hx715-radio, an emulated HX715 on a pseudo-terminal
for demonstrations, training and tests when no radio is at hand.]=])

# What `make package` builds before CPack installs it, the tests left out.
add_custom_target(hx_installed DEPENDS hx715util hx715-radio)

# The Debian layout, made in the package's staging directory after the
# install and before the package is built: the manual pages gzipped, the
# copyright file and the gzipped changelog in the package's doc directory.
# gzip -n leaves the name and time out of the header, so that the same files
# give the same package.
find_program(HX_GZIP gzip REQUIRED)
file(CONFIGURE OUTPUT ${HX_PACKAGE_FILES}/copyright CONTENT "${HX_PACKAGE_COPYRIGHT}" @ONLY)
file(CONFIGURE OUTPUT ${HX_PACKAGE_FILES}/changelog CONTENT "${HX_PACKAGE_CHANGELOG}" @ONLY)
file(CONFIGURE OUTPUT ${HX_PACKAGE_FILES}/debian-layout.cmake @ONLY CONTENT [=[
set(root "${CPACK_TEMPORARY_DIRECTORY}@CMAKE_INSTALL_PREFIX@")
file(GLOB pages "${root}/@CMAKE_INSTALL_MANDIR@/man1/*.1")
if(NOT pages)
    message(FATAL_ERROR "No manual pages staged in ${root}/@CMAKE_INSTALL_MANDIR@/man1")
endif()
set(doc "${root}/@HX_PACKAGE_DOC_DIR@")
file(MAKE_DIRECTORY "${doc}")
file(CHMOD "${doc}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
file(COPY "@HX_PACKAGE_FILES@/copyright" "@HX_PACKAGE_FILES@/changelog" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
execute_process(COMMAND "@HX_GZIP@" -9 -n -f ${pages} "${doc}/changelog" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "gzip failed on the staged manual pages or changelog: ${failed}")
endif()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${HX_PACKAGE_FILES}/debian-layout.cmake)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${HX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package installs where the programs were built to look for their files.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
