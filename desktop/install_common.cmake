# What the install's steps share (the variables ZOLTA_* come from desktop/CMakeLists.txt):
# the folders of this install, and writing its files and folders with their modes.
cmake_policy(VERSION 3.25)
include_guard(GLOBAL)
include("${ZOLTA_DESKTOP_SOURCE}/desktop_integration.cmake")

# The prefix as a whole path: a relative one names a folder in the one the install runs
# in, where the files went; the entries and the uninstaller are used from anywhere.
get_filename_component(zolta_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)

# The folders as this install's prefix makes them (an absolute one stays as it is).
foreach(dir IN ITEMS BINDIR DATADIR)
  set(zolta_${dir} "${ZOLTA_${dir}}")
  if(NOT IS_ABSOLUTE "${zolta_${dir}}")
    set(zolta_${dir} "${zolta_prefix}/${zolta_${dir}}")
  endif()
  cmake_path(SET zolta_${dir} NORMALIZE "${zolta_${dir}}")
  string(REGEX REPLACE "(.)/$" "\\1" zolta_${dir} "${zolta_${dir}}")
endforeach()
set(zolta_applications "${zolta_DATADIR}/applications")
set(zolta_icons "${zolta_DATADIR}/icons/hicolor")
set(zolta_own "${zolta_DATADIR}/zolta2026-uninstall")
set(zolta_own_relative "${zolta_own}")
cmake_path(IS_PREFIX zolta_prefix "${zolta_own}" NORMALIZE zolta_inside)
if(zolta_inside)
  file(RELATIVE_PATH zolta_own_relative "${zolta_prefix}" "${zolta_own}")
endif()
set(zolta_uninstaller "${zolta_own}/uninstall.cmake")
set(zolta_staged FALSE)
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  set(zolta_staged TRUE)
endif()

# zolta_make_folder(<folder>): makes the folder where it is missing, with every missing
# folder above it, each readable by every user whatever the umask; an install in place adds
# those made in the prefix to zolta_made, relative to it ("." for the prefix itself).
function(zolta_make_folder folder)
  if(IS_DIRECTORY "${folder}" OR EXISTS "${folder}")
    return()
  endif()
  # A relative one (a DESTDIR such as "stage") is made in the folder the install runs in.
  cmake_path(GET folder PARENT_PATH parent)
  if(NOT parent STREQUAL folder AND NOT parent STREQUAL "")
    zolta_make_folder("${parent}")
  endif()
  file(MAKE_DIRECTORY "${folder}")
  file(CHMOD "${folder}" PERMISSIONS ${ZOLTA_FOLDER_MODE})
  if(zolta_staged)
    return()
  endif()
  set(root "${zolta_prefix}")
  cmake_path(IS_PREFIX root "${folder}" NORMALIZE inside)
  if(folder STREQUAL root)
    list(APPEND zolta_made ".")
  elseif(inside)
    file(RELATIVE_PATH relative "${root}" "${folder}")
    list(APPEND zolta_made "${relative}")
  endif()
  set(zolta_made "${zolta_made}" PARENT_SCOPE)
endfunction()

# zolta_install_text(<file> <text>): a file of this install (under DESTDIR), told and listed
# as file(INSTALL) tells and lists its files, and readable by every user.
function(zolta_install_text file text)
  message(STATUS "Installing: $ENV{DESTDIR}${file}")
  file(WRITE "$ENV{DESTDIR}${file}" "${text}")
  file(CHMOD "$ENV{DESTDIR}${file}" PERMISSIONS ${ZOLTA_FILE_MODE})
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${file}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# zolta_bracketed(<value> <out>): the value as a bracket argument whose closing bracket it
# doesn't hold itself (a prefix may hold "]==]" or end in "]=").
function(zolta_bracketed value out)
  set(level "=")
  while(value MATCHES "]${level}(]|$)")
    string(APPEND level "=")
  endwhile()
  set(${out} "[${level}[${value}]${level}]" PARENT_SCOPE)
endfunction()

# zolta_uninstaller_value(<text> <name> <out>): what an uninstaller's text sets ZOLTA_<name> to.
function(zolta_uninstaller_value text name out)
  set(value "")
  if(text MATCHES "\nset\\(ZOLTA_${name} \\[=*\\[([^\n]*)\\]=*\\]\\)\n")
    set(value "${CMAKE_MATCH_1}")
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
