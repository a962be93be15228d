# The desktop's side of installing and removing ZOLTA! 2026, used by the installation and
# by the uninstaller (installed beside it): refreshing the desktop's databases of programs
# and icons, and the user's choice of the program that opens zolta2026:// links.

set(ZOLTA_LINK_TYPE "x-scheme-handler/zolta2026")

# zolta_per_user_prefix(<prefix> <out>): TRUE when the prefix lies in the home folder (an
# install for one user, such as ~/.local), FALSE for a system folder (/usr/local, /usr, /opt).
function(zolta_per_user_prefix prefix out)
  set(${out} FALSE PARENT_SCOPE)
  if("$ENV{HOME}" STREQUAL "" OR NOT IS_DIRECTORY "$ENV{HOME}" OR NOT EXISTS "${prefix}")
    return()
  endif()
  file(REAL_PATH "$ENV{HOME}" home)
  file(REAL_PATH "${prefix}" real)
  if(home STREQUAL "/")
    return()
  endif()
  cmake_path(IS_PREFIX home "${real}" NORMALIZE inside)
  set(${out} ${inside} PARENT_SCOPE)
endfunction()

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

# zolta_refresh_desktop(<applications folder> <hicolor icons folder>): the desktop's
# index of which program opens which type, and the icon theme's cache where there is one
# (a cache that is not refreshed would hide the new icons; none is made where there was none).
# A missing tool or a failing one is told and passed over.
function(zolta_refresh_desktop applications icons)
  find_program(zolta_update_desktop_database update-desktop-database)
  if(zolta_update_desktop_database AND IS_DIRECTORY "${applications}")
    execute_process(COMMAND "${zolta_update_desktop_database}" -q "${applications}"
      RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
      message(STATUS "update-desktop-database ${applications} failed: ${error}")
    endif()
  elseif(NOT zolta_update_desktop_database)
    message(STATUS "No update-desktop-database here: the desktop's index of link handlers is left as it is")
  endif()
  find_program(zolta_gtk_update_icon_cache gtk-update-icon-cache)
  if(zolta_gtk_update_icon_cache AND EXISTS "${icons}/icon-theme.cache")
    execute_process(COMMAND "${zolta_gtk_update_icon_cache}" -q -t -f "${icons}"
      RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
      message(STATUS "gtk-update-icon-cache ${icons} failed: ${error}")
    endif()
  endif()
endfunction()

# zolta_set_link_handler(<desktop id>): makes the entry this user's program for
# zolta2026:// links, through gio (which first checks that the desktop finds the entry),
# else xdg-mime.
function(zolta_set_link_handler id)
  find_program(zolta_gio gio)
  find_program(zolta_xdg_mime xdg-mime)
  if(zolta_gio)
    execute_process(COMMAND "${zolta_gio}" mime "${ZOLTA_LINK_TYPE}" "${id}"
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  elseif(zolta_xdg_mime)
    execute_process(COMMAND "${zolta_xdg_mime}" default "${id}" "${ZOLTA_LINK_TYPE}"
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  else()
    message(STATUS "Neither gio nor xdg-mime here: zolta2026:// links go to the desktop's only handler, this one")
    return()
  endif()
  if(result EQUAL 0)
    message(STATUS "zolta2026:// links: ${id}")
  else()
    string(STRIP "${error}" error)
    message(STATUS "zolta2026:// links could not be given to ${id} (${error}): the desktop looks for programs "
      "only in the applications folders of XDG_DATA_HOME and XDG_DATA_DIRS")
  endif()
endfunction()

# zolta_forget_link_handler(<desktop id>): takes the entry out of this user's
# mimeapps.list for zolta2026:// links, in every group: out of a line's list of programs,
# and the line with it where it named no other. Everything else stays as it was.
function(zolta_forget_link_handler id)
  set(config "$ENV{XDG_CONFIG_HOME}")
  if(config STREQUAL "")
    set(config "$ENV{HOME}/.config")
  endif()
  set(list "${config}/mimeapps.list")
  if(NOT EXISTS "${list}")
    return()
  endif()
  file(READ "${list}" text)
  string(REPLACE "." "\\." id_pattern "${id}")
  set(key "x-scheme-handler/zolta2026=")
  # Each line between newlines (one more at each end), so that a match may take the one
  # after it; a line right after a match is matched on the next pass.
  set(kept "\n${text}\n")
  set(before "")
  while(NOT kept STREQUAL before)
    set(before "${kept}")
    # The entry at the list's start or after a ";", up to a ";" or the line's end.
    string(REGEX REPLACE "(\n${key}([^\n]*;)?)${id_pattern};" "\\1" kept "${kept}")
    string(REGEX REPLACE "(\n${key}([^\n]*;)?)${id_pattern}\n" "\\1\n" kept "${kept}")
    string(REGEX REPLACE "\n${key};?\n" "\n" kept "${kept}")
  endwhile()
  string(LENGTH "${kept}" length)
  if(length LESS 2)
    set(kept "")
  else()
    math(EXPR length "${length} - 2")
    string(SUBSTRING "${kept}" 1 ${length} kept)
  endif()
  if(NOT kept STREQUAL text)
    # Written whole beside the file and put in its place: never a half-written list.
    file(REAL_PATH "${list}" list)
    file(WRITE "${list}.zolta2026-new" "${kept}")
    file(RENAME "${list}.zolta2026-new" "${list}")
    message(STATUS "zolta2026:// links: no longer ${id} (${list})")
  endif()
endfunction()

# zolta_uninstall(): the uninstaller's work (it sets ZOLTA_PREFIX, ZOLTA_APP_ID,
# ZOLTA_APPLICATIONS, ZOLTA_ICONS and ZOLTA_FILES, the files relative to the prefix where
# they are in it): removes the install's files, each by name and only inside the prefix,
# and the install's own folder; then takes the link choice out of this user's list (for an
# install in the home folder) and refreshes the databases.
function(zolta_uninstall)
  foreach(file IN LISTS ZOLTA_FILES)
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${ZOLTA_PREFIX}/${file}")
    endif()
    cmake_path(IS_PREFIX ZOLTA_PREFIX "${file}" NORMALIZE inside)
    if(NOT inside OR NOT IS_ABSOLUTE "${file}")
      message(STATUS "Left alone (not in ${ZOLTA_PREFIX}): ${file}")
    elseif(EXISTS "${file}" OR IS_SYMLINK "${file}")
      message(STATUS "Removing: ${file}")
      file(REMOVE "${file}")
    endif()
  endforeach()
  foreach(file IN LISTS ZOLTA_FILES)
    if(NOT IS_ABSOLUTE "${file}")
      set(file "${ZOLTA_PREFIX}/${file}")
    endif()
    cmake_path(GET file PARENT_PATH folder)
    cmake_path(GET folder FILENAME name)
    if(name STREQUAL "zolta2026" AND IS_DIRECTORY "${folder}")
      file(GLOB left "${folder}/*")
      if(NOT left)
        file(REMOVE_RECURSE "${folder}")
      endif()
    endif()
  endforeach()
  zolta_per_user_prefix("${ZOLTA_PREFIX}" per_user)
  if(per_user)
    zolta_forget_link_handler("${ZOLTA_APP_ID}.desktop")
  endif()
  zolta_refresh_desktop("${ZOLTA_APPLICATIONS}" "${ZOLTA_ICONS}")
endfunction()
