# The install's first step, before any file is copied (ZOLTA_BUILT: the files the build
# makes for it; ZOLTA_FOLDERS: the folders they go to): checks that there is something to
# install and a prefix that the desktop entries can name; makes the folders, each readable
# by every user; and notes, for the uninstaller, what this install makes and what was there.
cmake_policy(VERSION 3.25)
include("${ZOLTA_DESKTOP_SOURCE}/install_common.cmake")

foreach(file IN LISTS ZOLTA_BUILT)
  if(NOT EXISTS "${file}")
    # On one line (CMake keeps a line that starts with a space as it is).
    message(FATAL_ERROR " Nothing to install yet (there is no ${file}): build first, with cmake --build ${ZOLTA_BUILD_DIR}")
  endif()
endforeach()

# An entry's Exec names the program by its path: GLib takes no "%" there (an entry that
# names one can't be started), CMake takes "\" for a folder's end, and a control character
# (a line break) or a byte that isn't UTF-8 has no place in an entry or the uninstaller.
string(ASCII 128 zolta_80)
string(ASCII 191 zolta_BF)
string(ASCII 194 zolta_C2)
string(ASCII 223 zolta_DF)
string(ASCII 224 zolta_E0)
string(ASCII 239 zolta_EF)
string(ASCII 240 zolta_F0)
string(ASCII 244 zolta_F4)
set(zolta_tail "[${zolta_80}-${zolta_BF}]")
set(zolta_name_pattern "^([ -$&-[]|[]-~]|[${zolta_C2}-${zolta_DF}]${zolta_tail}|[${zolta_E0}-${zolta_EF}]${zolta_tail}${zolta_tail}|[${zolta_F0}-${zolta_F4}]${zolta_tail}${zolta_tail}${zolta_tail})*$")
foreach(path IN ITEMS CMAKE_INSTALL_PREFIX zolta_prefix zolta_BINDIR zolta_DATADIR)
  set(path "${${path}}")
  if(NOT path MATCHES "${zolta_name_pattern}")
    message(FATAL_ERROR "Nothing installed: the prefix \"${path}\" holds a line break or another control character, a \"%\", a \"\\\" or a byte that isn't UTF-8, which a desktop entry can't name. Install into a folder whose path has none.")
  endif()
endforeach()

# The folders, under DESTDIR. An install in place notes the ones it made in its prefix
# ("." for the prefix itself), and whether the desktop's index of the applications folder
# was there, for the uninstaller to remove what the install made; an install over an
# earlier one keeps what that one noted.
set(zolta_made_mime_cache FALSE)
if(NOT EXISTS "${zolta_applications}/mimeinfo.cache")
  set(zolta_made_mime_cache TRUE)
endif()
set(zolta_made "")
foreach(folder IN LISTS ZOLTA_FOLDERS)
  if(NOT IS_ABSOLUTE "${folder}")
    set(folder "${zolta_prefix}/${folder}")
  endif()
  zolta_make_folder("$ENV{DESTDIR}${folder}")
endforeach()
set(zolta_made_folders "")
set(zolta_earlier_handler "")
set(zolta_installed_here FALSE)
if(zolta_staged)
  set(zolta_made_mime_cache FALSE)
else()
  set(zolta_made_folders "${zolta_made}")
  if(EXISTS "${zolta_uninstaller}")
    set(zolta_installed_here TRUE)
    file(READ "${zolta_uninstaller}" zolta_earlier_uninstaller)
    zolta_uninstaller_value("${zolta_earlier_uninstaller}" FOLDERS earlier_folders)
    zolta_uninstaller_value("${zolta_earlier_uninstaller}" MIME_CACHE earlier_mime_cache)
    zolta_uninstaller_value("${zolta_earlier_uninstaller}" EARLIER_HANDLER zolta_earlier_handler)
    list(APPEND zolta_made_folders ${earlier_folders})
    list(REMOVE_DUPLICATES zolta_made_folders)
    if(earlier_mime_cache)
      set(zolta_made_mime_cache TRUE)
    endif()
  endif()
endif()
# The prefix as the uninstaller finds it: through any link it is reached by now, once.
file(REAL_PATH "$ENV{DESTDIR}${zolta_prefix}" zolta_real_prefix)
if(zolta_staged)
  set(zolta_real_prefix "${zolta_prefix}")
endif()
