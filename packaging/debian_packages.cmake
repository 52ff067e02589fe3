# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# `cpack -G DEB` in a build folder makes one package per component:
# jrvbench_VERSION_ARCH.deb and, with the window, jrvbench-gui_VERSION_ARCH.deb.
# Library dependencies come from dpkg-shlibdeps; what it cannot see (libraries
# opened at run time, the Qt platform plugins) is named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jrvbench)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The JrvBench developers")
set(CPACK_PACKAGE_HOMEPAGE_URL "${JRV_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped by strip_staged.cmake instead, which also drops the .comment section.
set(CPACK_STRIP_FILES OFF)
set(CPACK_JRV_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip_staged.cmake)
configure_file(${CMAKE_CURRENT_LIST_DIR}/cpack_options.cmake.in ${JRV_GENERATED}/cpack_options.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${JRV_GENERATED}/cpack_options.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(JRV_BUILD_UI)
  list(APPEND CPACK_COMPONENTS_ALL gui)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${JRV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Lines of the long description; CPack indents them, "" between paragraphs.
set(JRV_ABOUT
  "JrvBench is for developers of devices that talk to a device cloud over JRV,"
  "a compact binary protocol on TCP: a debugger that plays a device, a"
  "translator that annotates any packet byte by byte, and a simulated server"
  "that plays the cloud.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${JRV_CLI_PACKAGE})
# libpcap is opened at run time (captures only), so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libpcap0.8")
if(JRV_BUILD_UI)
  set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS ${JRV_GUI_PACKAGE})
endif()
string(JOIN "\n" CPACK_DEBIAN_CLI_DESCRIPTION
  "command line workbench for the JRV device protocol"
  ${JRV_ABOUT}
  ""
  "This package holds the jrvbench command line, which does these jobs"
  "without a window, for terminals, scripts and CI, and runs fleets of"
  "simulated devices against a server. The window is in jrvbench-gui.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME ${JRV_GUI_PACKAGE})
set(CPACK_DEBIAN_GUI_PACKAGE_SOURCE ${JRV_CLI_PACKAGE})
set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "${JRV_CLI_PACKAGE} (= ${PROJECT_VERSION}), qt6-qpa-plugins")
# The CJK font, and Qt's own texts in Chinese (loaded when found).
set(CPACK_DEBIAN_GUI_PACKAGE_RECOMMENDS "fonts-wqy-microhei, qt6-translations-l10n")
string(JOIN "\n" CPACK_DEBIAN_GUI_DESCRIPTION
  "workbench window for the JRV device protocol"
  ${JRV_ABOUT}
  ""
  "This package holds the window (Qt 6) that jrvbench without arguments"
  "opens, with its desktop entry, icons and AppStream metadata.")

include(CPack)
