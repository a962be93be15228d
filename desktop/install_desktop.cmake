# Run by `cmake --install` after the programs, icons and metainfo are in place (the
# variables ZOLTA_* come from desktop/CMakeLists.txt): writes the desktop entries, whose
# Exec names the programs where this install puts them, and the uninstaller; then, for an
# install in place (no DESTDIR), refreshes the desktop's databases and, for an install in
# the home folder, makes the game this user's program for zolta2026:// links.
include("${ZOLTA_DESKTOP_SOURCE}/desktop_integration.cmake")

# The prefix as a whole path: a relative one names a folder in the one the install runs
# in, where the files above went; the entries and the uninstaller are used from anywhere.
get_filename_component(zolta_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)

# The folders as this install's prefix makes them (an absolute one stays as it is).
foreach(dir IN ITEMS BINDIR DATADIR)
  if(NOT IS_ABSOLUTE "${ZOLTA_${dir}}")
    set(ZOLTA_${dir} "${zolta_prefix}/${ZOLTA_${dir}}")
  endif()
  cmake_path(SET ZOLTA_${dir} NORMALIZE "${ZOLTA_${dir}}")
  string(REGEX REPLACE "(.)/$" "\\1" ZOLTA_${dir} "${ZOLTA_${dir}}")
endforeach()
set(zolta_applications "${ZOLTA_DATADIR}/applications")
set(zolta_icons "${ZOLTA_DATADIR}/icons/hicolor")
set(zolta_own "${ZOLTA_DATADIR}/zolta2026")

# zolta_install_text(<file> <text>): a file of this install, told and listed as
# file(INSTALL) tells and lists its files.
function(zolta_install_text file text)
  message(STATUS "Installing: $ENV{DESTDIR}${file}")
  file(WRITE "$ENV{DESTDIR}${file}" "${text}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${file}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

foreach(entry IN ITEMS "${ZOLTA_APP_ID}.desktop|zolta2026" "${ZOLTA_APP_ID}.SoundEditor.desktop|zolta_sfx")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 program)
  zolta_exec_argument("${ZOLTA_BINDIR}/${program}" ZOLTA_EXEC)
  file(READ "${ZOLTA_DESKTOP_SOURCE}/${name}.in" template)
  string(CONFIGURE "${template}" text @ONLY)
  zolta_install_text("${zolta_applications}/${name}" "${text}")
endforeach()

# The uninstaller removes what this install put in place, by name, and undoes the rest.
file(INSTALL "${ZOLTA_DESKTOP_SOURCE}/desktop_integration.cmake" DESTINATION "${zolta_own}")  # under DESTDIR
# Listed relative to the prefix: a prefix's name may hold an unmatched "[" or "]", which
# CMake's lists don't keep whole; a file elsewhere stays whole, without DESTDIR.
set(zolta_files "${CMAKE_INSTALL_MANIFEST_FILES};${zolta_own}/uninstall.cmake")
foreach(root IN ITEMS "$ENV{DESTDIR}${zolta_prefix}/|" "${zolta_prefix}/|" "$ENV{DESTDIR}/|/")
  string(REGEX MATCH "^[^|]*" from "${root}")
  string(REGEX REPLACE "^[^|]*[|]" "" to "${root}")
  if(NOT from STREQUAL "/")
    string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" pattern "${from}")
    string(REGEX REPLACE "(^|;)${pattern}" "\\1${to}" zolta_files "${zolta_files}")
  endif()
endforeach()
list(REMOVE_DUPLICATES zolta_files)
# A value written as a bracket argument whose closing bracket it doesn't hold itself
# (a prefix may hold "]==]" or end in "]=").
function(zolta_bracketed value out)
  set(level "=")
  while(value MATCHES "]${level}(]|$)")
    string(APPEND level "=")
  endwhile()
  set(${out} "[${level}[${value}]${level}]" PARENT_SCOPE)
endfunction()
set(text "# Removes ZOLTA! 2026 as installed in ${zolta_prefix}: cmake -P <this file>\n")
foreach(pair IN ITEMS PREFIX=zolta_prefix APP_ID=ZOLTA_APP_ID APPLICATIONS=zolta_applications
                      ICONS=zolta_icons FILES=zolta_files)
  string(REGEX REPLACE "=.*" "" name "${pair}")
  string(REGEX REPLACE ".*=" "" variable "${pair}")
  zolta_bracketed("${${variable}}" quoted)
  string(APPEND text "set(ZOLTA_${name} ${quoted})\n")
endforeach()
string(APPEND text "include(\"\${CMAKE_CURRENT_LIST_DIR}/desktop_integration.cmake\")\n")
string(APPEND text "zolta_uninstall()\n")
zolta_install_text("${zolta_own}/uninstall.cmake" "${text}")

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  message(STATUS "Staged in DESTDIR: the desktop's databases are left to the package's own scripts")
  return()
endif()
zolta_refresh_desktop("${zolta_applications}" "${zolta_icons}")
zolta_per_user_prefix("${zolta_prefix}" zolta_per_user)
if(zolta_per_user)
  zolta_set_link_handler("${ZOLTA_APP_ID}.desktop")
endif()
