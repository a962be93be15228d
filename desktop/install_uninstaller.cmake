# The install's last step, its component "uninstaller": the uninstaller, which removes what
# this install put in place by name and undoes the rest, with what the steps before noted.
cmake_policy(VERSION 3.25)
include("${ZOLTA_DESKTOP_SOURCE}/install_common.cmake")

if(NOT DEFINED zolta_real_prefix OR NOT DEFINED zolta_link_list)
  message(FATAL_ERROR "The uninstaller goes with the install it removes: install the component zolta2026 with it")
endif()

zolta_make_folder("$ENV{DESTDIR}${zolta_own}")
if(NOT zolta_staged)
  list(APPEND zolta_made_folders "${zolta_own_relative}")
  list(REMOVE_DUPLICATES zolta_made_folders)
endif()
file(INSTALL "${ZOLTA_DESKTOP_SOURCE}/desktop_integration.cmake" DESTINATION "${zolta_own}"
  PERMISSIONS ${ZOLTA_FILE_MODE})  # under DESTDIR

# Listed relative to the prefix: a prefix's name may hold an unmatched "[" or "]", which
# CMake's lists don't keep whole; a file elsewhere stays whole, without DESTDIR. CMake
# lists its files under the prefix as written ("./games", "/opt//zolta"), the steps here
# under the prefix made whole.
set(zolta_written_prefix "${CMAKE_INSTALL_PREFIX}")
if(NOT IS_ABSOLUTE "${zolta_written_prefix}")
  set(zolta_written_prefix "${CMAKE_CURRENT_BINARY_DIR}/${zolta_written_prefix}")
endif()
set(zolta_files "${CMAKE_INSTALL_MANIFEST_FILES};${zolta_uninstaller}")
foreach(root IN ITEMS "$ENV{DESTDIR}${zolta_written_prefix}/|" "$ENV{DESTDIR}${zolta_prefix}/|" "${zolta_prefix}/|"
                      "$ENV{DESTDIR}/|/")
  string(REGEX MATCH "^[^|]*" from "${root}")
  string(REGEX REPLACE "^[^|]*[|]" "" to "${root}")
  if(NOT from STREQUAL "/")
    string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" pattern "${from}")
    string(REGEX REPLACE "(^|;)${pattern}" "\\1${to}" zolta_files "${zolta_files}")
  endif()
endforeach()

# An install over an earlier one in this prefix: what that one put in place and this one
# didn't put there again (a program in another folder) stays this uninstaller's to remove,
# and so does the mimeapps.list it wrote. An earlier version's uninstaller, in zolta2026/,
# goes now: it would leave this one's files behind.
set(zolta_older_own "${zolta_DATADIR}/zolta2026")
set(zolta_older_found FALSE)
if(NOT zolta_staged)
  foreach(earlier IN ITEMS "${zolta_uninstaller}" "${zolta_older_own}/uninstall.cmake")
    if(NOT EXISTS "${earlier}")
      continue()
    endif()
    file(READ "${earlier}" earlier_text)
    if(NOT earlier_text MATCHES "^# Removes ZOLTA! 2026 as installed in ")
      continue()
    elseif(NOT earlier STREQUAL zolta_uninstaller)
      set(zolta_older_found TRUE)
    endif()
    zolta_uninstaller_value("${earlier_text}" FILES earlier_files)
    zolta_uninstaller_value("${earlier_text}" LINK_LIST earlier_link_list)
    if(zolta_link_list STREQUAL "")
      set(zolta_link_list "${earlier_link_list}")
    endif()
    foreach(name IN LISTS earlier_files)
      set(file "${name}")
      if(NOT IS_ABSOLUTE "${file}")
        set(file "${zolta_prefix}/${file}")
      endif()
      cmake_path(GET file PARENT_PATH folder)
      if((EXISTS "${file}" OR IS_SYMLINK "${file}") AND NOT folder STREQUAL zolta_older_own)
        list(APPEND zolta_files "${name}")
      endif()
    endforeach()
  endforeach()
  if(zolta_older_found)
    file(REMOVE "${zolta_older_own}/uninstall.cmake" "${zolta_older_own}/desktop_integration.cmake")
    file(GLOB content LIST_DIRECTORIES true "${zolta_older_own}/*")
    if(NOT content)
      file(REMOVE_RECURSE "${zolta_older_own}")
    endif()
    message(STATUS "Removed the earlier version's uninstaller: ${zolta_older_own}/uninstall.cmake")
  endif()
endif()
list(REMOVE_DUPLICATES zolta_files)

# The folders out of the prefix that files went to (a whole CMAKE_INSTALL_BINDIR of the
# packager's elsewhere), as the uninstaller finds them: through any link they are reached
# by now, once.
set(zolta_outside "")
foreach(name IN LISTS zolta_files)
  if(IS_ABSOLUTE "${name}")
    cmake_path(GET name PARENT_PATH folder)
    if(NOT zolta_staged AND IS_DIRECTORY "${folder}")
      file(REAL_PATH "${folder}" folder)
    endif()
    list(APPEND zolta_outside "${folder}")
  endif()
endforeach()
list(REMOVE_DUPLICATES zolta_outside)

set(text "# Removes ZOLTA! 2026 as installed in ${zolta_prefix}: cmake -P <this file>\n")
foreach(pair IN ITEMS PREFIX=zolta_real_prefix APP_ID=ZOLTA_APP_ID DATADIR=ZOLTA_DATADIR FILES=zolta_files
                      FOLDERS=zolta_made_folders MIME_CACHE=zolta_made_mime_cache LINK_LIST=zolta_link_list
                      EARLIER_HANDLER=zolta_earlier_handler OWN_FOLDER=zolta_own_relative
                      OUTSIDE=zolta_outside)
  string(REGEX REPLACE "=.*" "" name "${pair}")
  string(REGEX REPLACE ".*=" "" variable "${pair}")
  zolta_bracketed("${${variable}}" quoted)
  string(APPEND text "set(ZOLTA_${name} ${quoted})\n")
endforeach()
string(APPEND text "include(\"\${CMAKE_CURRENT_LIST_DIR}/desktop_integration.cmake\")\n")
string(APPEND text "zolta_uninstall()\n")
zolta_install_text("${zolta_uninstaller}" "${text}")
