# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Debian's hardening flags (stack protector, FORTIFY, RELRO, BIND_NOW, ...) as
# dpkg-buildflags gives them, for builds without a sanitizer. Optimisation and
# debug information stay with the build type.
option(JRV_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
find_program(JRV_DPKG_BUILDFLAGS dpkg-buildflags)
if(JRV_HARDENING AND JRV_SANITIZER STREQUAL "" AND JRV_DPKG_BUILDFLAGS)
  function(jrv_buildflags name out)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${JRV_DPKG_BUILDFLAGS} --get ${name}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}  # its -ffile-prefix-map makes source paths relative
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O[0-9s]?|g)$")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  jrv_buildflags(CPPFLAGS JRV_HARDENING_CPPFLAGS)
  jrv_buildflags(CXXFLAGS JRV_HARDENING_CXXFLAGS)
  jrv_buildflags(LDFLAGS JRV_HARDENING_LDFLAGS)
  add_compile_options(${JRV_HARDENING_CPPFLAGS} ${JRV_HARDENING_CXXFLAGS})
  add_link_options(${JRV_HARDENING_LDFLAGS})
  message(STATUS "Hardening flags: ${JRV_HARDENING_CPPFLAGS} ${JRV_HARDENING_CXXFLAGS} ${JRV_HARDENING_LDFLAGS}")
endif()
