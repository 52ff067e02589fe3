# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Where an installation puts things (GNU layout). The window module lives in a
# private library folder that the executable finds relative to itself, so an
# installation can be moved to any prefix.
include(GNUInstallDirs)

if(CMAKE_LIBRARY_ARCHITECTURE)
  set(JRV_DEFAULT_MODULE_DIR "lib/${CMAKE_LIBRARY_ARCHITECTURE}/jrvbench")
else()
  set(JRV_DEFAULT_MODULE_DIR "${CMAKE_INSTALL_LIBDIR}/jrvbench")
endif()
set(JRV_INSTALL_MODULE_DIR "${JRV_DEFAULT_MODULE_DIR}" CACHE STRING
    "Folder of the window module, relative to the prefix")
file(RELATIVE_PATH JRV_MODULE_DIR_FROM_BINDIR
     "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${JRV_INSTALL_MODULE_DIR}")

# The desktop entry, metainfo and icon names.
set(JRV_APP_ID "org.jrvbench.JrvBench")

# The packages: the command line, and the window (jrvbench names it when it is
# started without arguments and the window is not installed).
set(JRV_CLI_PACKAGE jrvbench)
set(JRV_GUI_PACKAGE jrvbench-gui)
