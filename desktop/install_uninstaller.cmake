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
# CMake's lists don't keep whole; a file elsewhere stays whole, without DESTDIR.
set(zolta_files "${CMAKE_INSTALL_MANIFEST_FILES};${zolta_uninstaller}")
foreach(root IN ITEMS "$ENV{DESTDIR}${zolta_prefix}/|" "${zolta_prefix}/|" "$ENV{DESTDIR}/|/")
  string(REGEX MATCH "^[^|]*" from "${root}")
  string(REGEX REPLACE "^[^|]*[|]" "" to "${root}")
  if(NOT from STREQUAL "/")
    string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" pattern "${from}")
    string(REGEX REPLACE "(^|;)${pattern}" "\\1${to}" zolta_files "${zolta_files}")
  endif()
endforeach()
list(REMOVE_DUPLICATES zolta_files)

set(text "# Removes ZOLTA! 2026 as installed in ${zolta_prefix}: cmake -P <this file>\n")
foreach(pair IN ITEMS PREFIX=zolta_real_prefix APP_ID=ZOLTA_APP_ID DATADIR=ZOLTA_DATADIR FILES=zolta_files
                      FOLDERS=zolta_made_folders MIME_CACHE=zolta_made_mime_cache LINK_LIST=zolta_link_list
                      EARLIER_HANDLER=zolta_earlier_handler OWN_FOLDER=zolta_own_relative)
  string(REGEX REPLACE "=.*" "" name "${pair}")
  string(REGEX REPLACE ".*=" "" variable "${pair}")
  zolta_bracketed("${${variable}}" quoted)
  string(APPEND text "set(ZOLTA_${name} ${quoted})\n")
endforeach()
string(APPEND text "include(\"\${CMAKE_CURRENT_LIST_DIR}/desktop_integration.cmake\")\n")
string(APPEND text "zolta_uninstall()\n")
zolta_install_text("${zolta_uninstaller}" "${text}")
