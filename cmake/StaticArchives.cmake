# Libraries linked from their static archives where the system ships them, so
# the program's start maps fewer shared objects. The C library's own (c, m,
# dl, pthread, rt) stay shared: glibc loads locales and name services at run
# time and does not support being linked in.
#
# kinetor_static_module(NAME MODULE) makes the target kinetor::NAME of the
# pkg-config module MODULE, with its --static list of libraries, each the
# archive when there is one, else the shared library.
function(kinetor_static_module name module)
  pkg_check_modules(${name} REQUIRED ${module})
  set(libraries)
  foreach(library IN LISTS ${name}_STATIC_LIBRARIES)
    if(library MATCHES "^(c|m|dl|pthread|rt)$")
      list(APPEND libraries ${library})
      continue()
    endif()
    find_library(KINETOR_ARCHIVE_${library} NAMES lib${library}.a HINTS ${${name}_STATIC_LIBRARY_DIRS})
    if(KINETOR_ARCHIVE_${library})
      list(APPEND libraries ${KINETOR_ARCHIVE_${library}})
      set_property(GLOBAL APPEND PROPERTY KINETOR_LINKED_ARCHIVES ${library})
    else()
      list(APPEND libraries ${library})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libraries)
  add_library(kinetor::${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(kinetor::${name} PROPERTIES
    INTERFACE_LINK_LIBRARIES "${libraries}"
    INTERFACE_INCLUDE_DIRECTORIES "${${name}_STATIC_INCLUDE_DIRS}"
    INTERFACE_COMPILE_OPTIONS "${${name}_STATIC_CFLAGS_OTHER}")
endfunction()
