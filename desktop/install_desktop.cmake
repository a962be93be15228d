# Run by `cmake --install` after the programs, icons, metainfo and manual pages are in
# place: writes the desktop entries, whose Exec names the programs where this install puts
# them; then, for an install in place (no DESTDIR), refreshes the desktop's databases and,
# for an install in the home folder that the desktop looks in, makes the game this user's
# program for zolta2026:// links.
cmake_policy(VERSION 3.25)
include("${ZOLTA_DESKTOP_SOURCE}/install_common.cmake")

# zolta_exec_argument(<path> <out>): the path as the first word of a desktop entry's Exec
# value: quoted where it holds a character that the Exec rules reserve, with the quoting's
# and the value's escapes, and "%" doubled.
function(zolta_exec_argument path out)
  set(arg "${path}")
  if(arg MATCHES "[^A-Za-z0-9_./+,:@=-]")
    string(REPLACE "\\" "\\\\" arg "${arg}")
    string(REPLACE "\"" "\\\"" arg "${arg}")
    string(REPLACE "`" "\\`" arg "${arg}")
    string(REPLACE "$" "\\$" arg "${arg}")
    string(REPLACE "\\" "\\\\" arg "${arg}")  # the string value's own escape
    set(arg "\"${arg}\"")
  endif()
  string(REPLACE "%" "%%" arg "${arg}")
  set(${out} "${arg}" PARENT_SCOPE)
endfunction()

# zolta_per_user_prefix(<prefix> <out>): TRUE when the prefix lies in the home folder (an
# install for one user, such as ~/.local, also where it is a link to a folder elsewhere, or
# a folder elsewhere linked from the home), FALSE for a system folder (/usr/local, /usr, /opt).
function(zolta_per_user_prefix prefix out)
  set(${out} FALSE PARENT_SCOPE)
  if("$ENV{HOME}" STREQUAL "" OR NOT IS_DIRECTORY "$ENV{HOME}" OR NOT EXISTS "${prefix}")
    return()
  endif()
  cmake_path(SET home NORMALIZE "$ENV{HOME}")
  file(REAL_PATH "$ENV{HOME}" real_home)
  file(REAL_PATH "${prefix}" real)
  if(home STREQUAL "/" OR real_home STREQUAL "/")
    return()
  endif()
  cmake_path(IS_PREFIX home "${prefix}" NORMALIZE by_name)
  cmake_path(IS_PREFIX real_home "${real}" NORMALIZE inside)
  if(by_name OR inside)
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# zolta_desktop_data_folders(<out>): the folders whose applications/ the desktop looks in for
# programs, each as it is reached through any link and held as zolta_lines holds a line (a
# folder's name may hold ";" or a bracket): XDG_DATA_HOME's (~/.local/share) and those of
# XDG_DATA_DIRS that are there.
function(zolta_desktop_data_folders out)
  set(home "$ENV{XDG_DATA_HOME}")
  if(NOT IS_ABSOLUTE "${home}")
    set(home "$ENV{HOME}/.local/share")
  endif()
  set(dirs "$ENV{XDG_DATA_DIRS}")
  if(dirs STREQUAL "")
    set(dirs "/usr/local/share:/usr/share")
  endif()
  string(REPLACE ":" "\n" dirs "${dirs}")
  zolta_lines("${home}\n${dirs}" dirs)
  set(folders "")
  foreach(held IN LISTS dirs)
    zolta_line("${held}" dir)
    if(IS_ABSOLUTE "${dir}" AND IS_DIRECTORY "${dir}")
      file(REAL_PATH "${dir}" dir)
      zolta_line_held("${dir}" held)
      list(APPEND folders "${held}")
    endif()
  endforeach()
  set(${out} "${folders}" PARENT_SCOPE)
endfunction()

# zolta_desktop_looks_in(<data folder> <out>): TRUE when the desktop looks for programs in
# the folder's applications/.
function(zolta_desktop_looks_in data out)
  zolta_desktop_data_folders(folders)
  file(REAL_PATH "${data}" data)
  zolta_line_held("${data}" data)
  set(${out} FALSE PARENT_SCOPE)
  if(data IN_LIST folders)
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# zolta_entry_elsewhere(<data folder> <desktop id> <out>): TRUE when the desktop finds the
# entry in the applications/ of a folder other than this one: another install of the game.
function(zolta_entry_elsewhere data id out)
  zolta_desktop_data_folders(folders)
  file(REAL_PATH "${data}" data)
  set(${out} FALSE PARENT_SCOPE)
  foreach(held IN LISTS folders)
    zolta_line("${held}" folder)
    if(NOT folder STREQUAL data AND EXISTS "${folder}/applications/${id}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

foreach(entry IN ITEMS "${ZOLTA_APP_ID}.desktop|zolta2026" "${ZOLTA_APP_ID}.SoundEditor.desktop|zolta_sfx")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 program)
  zolta_exec_argument("${zolta_BINDIR}/${program}" ZOLTA_EXEC)
  file(READ "${ZOLTA_DESKTOP_SOURCE}/${name}.in" template)
  string(CONFIGURE "${template}" text @ONLY)
  zolta_install_text("${zolta_applications}/${name}" "${text}")
endforeach()

set(zolta_link_list "")
if(zolta_staged)
  message(STATUS "Staged in DESTDIR: the desktop's databases are left to the package's own scripts")
  return()
endif()
zolta_refresh_desktop("${zolta_applications}" "${zolta_icons}")
zolta_per_user_prefix("${zolta_prefix}" zolta_per_user)
if(zolta_per_user)
  zolta_desktop_looks_in("${zolta_DATADIR}" zolta_looked_in)
  if(zolta_looked_in)
    zolta_set_link_handler("${ZOLTA_APP_ID}.desktop" earlier written)
    # Installed again over itself: the choice before the first install stays the one to give
    # back. Already the handler as another install (in a folder the desktop also looks in):
    # that one's removal gives the player's choice back, this one's leaves the line to it.
    string(REGEX REPLACE ";$" "" earlier_alone "${earlier}")
    if(NOT earlier_alone STREQUAL "${ZOLTA_APP_ID}.desktop")
      set(zolta_earlier_handler "${earlier}")
    elseif(NOT zolta_installed_here)
      zolta_entry_elsewhere("${zolta_DATADIR}" "${ZOLTA_APP_ID}.desktop" elsewhere)
      if(elsewhere)
        set(zolta_earlier_handler "${ZOLTA_APP_ID}.desktop")
      endif()
    endif()
    if(written)
      zolta_mimeapps_list(zolta_link_list)
    endif()
  else()
    message(STATUS "zolta2026:// links are not given to ${ZOLTA_APP_ID}.desktop: the desktop looks for programs "
      "only in the applications folders of XDG_DATA_HOME and XDG_DATA_DIRS, and ${zolta_applications} is neither")
  endif()
endif()
