# The Debian package, built with `cpack` in the build directory:
# calshift_<version>-<release>_<architecture>.deb, holding what
# `cmake --install` puts under /usr and nothing of the tests.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME calshift)
set(CPACK_PACKAGE_VENDOR "calshift developers")
set(CPACK_PACKAGE_CONTACT "calshift developers <maintainers@calshift.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert iCalendar files into reduced vCalendar files")
set(CPACK_PACKAGE_DESCRIPTION "\
calshift reads a calendar in iCalendar text form (.ics) and writes a
reduced calendar in vCalendar text form (.vcs) that keeps only the
calendar and event brackets and each event's summary, start and end.
It works in one pass, prints a dot per event and a one-line summary,
and reports file and memory failures in German.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://calshift.example.org/")
set(CPACK_RESOURCE_FILE_LICENSE "${CMAKE_CURRENT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library dependencies come from the binary itself (dpkg-shlibdeps,
# package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
