# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Reproducible packages: every time stamp in them is SOURCE_DATE_EPOCH, taken
# from the environment, else from the last commit, else from the changelog's
# modification time (a source tarball keeps it). It is fixed when the build is
# configured; ./dev.sh configures on every build.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(JRV_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE JRV_SOURCE_DATE_EPOCH
      RESULT_VARIABLE git_result
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT git_result EQUAL 0)
      set(JRV_SOURCE_DATE_EPOCH "")
    endif()
  endif()
  if(NOT JRV_SOURCE_DATE_EPOCH)
    file(TIMESTAMP ${CMAKE_CURRENT_LIST_DIR}/changelog.in JRV_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()
if(NOT JRV_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is no number of seconds: ${JRV_SOURCE_DATE_EPOCH}")
endif()

# Directories the installation makes get the usual modes whatever the umask.
set(JRV_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${JRV_DIRECTORY_PERMISSIONS})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${JRV_DIRECTORY_PERMISSIONS})
