# `make install` and `make deb`: what an installed KINETOR consists of, the man
# page built from its scdoc source, `uninstall`, and the Debian package made
# by CPack from the same install rules.
include(GNUInstallDirs)

find_program(SCDOC scdoc REQUIRED)
# The program's page and the script language's, each in its section.
set(man_pages)
foreach(page kinetor.1 kinetor-script.5)
  set(man_page ${CMAKE_BINARY_DIR}/docs/${page})
  add_custom_command(
    OUTPUT ${man_page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/docs
    COMMAND ${SCDOC} < ${CMAKE_SOURCE_DIR}/docs/${page}.scd > ${man_page}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page}.scd
    COMMENT "Writing the man page ${page}")
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  list(APPEND man_pages ${man_page})
endforeach()
add_custom_target(man_page ALL DEPENDS ${man_pages})

install(TARGETS kinetor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/examples/kinetor.cfg DESTINATION ${CMAKE_INSTALL_DATADIR}/kinetor)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Where each shell looks for completions under this prefix. Debian's zsh reads
# vendor-completions for packages and site-functions under /usr/local.
install(FILES ${CMAKE_SOURCE_DIR}/completions/kinetor.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kinetor)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(zsh_completions ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(zsh_completions ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/completions/_kinetor DESTINATION ${zsh_completions})
install(FILES ${CMAKE_SOURCE_DIR}/completions/kinetor.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

# Removes every file the last `make install` wrote (its list, kept by the
# Makefile, names them with DESTDIR), and the folders of its own it leaves empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/installed-files.txt
          -P ${CMAKE_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing what was installed")

# The package: CPack's DEB generator over the install rules above, so the
# package and `make install` cannot differ; dpkg-shlibdeps names the
# libraries it needs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kinetor)
set(CPACK_PACKAGE_VERSION ${KINETOR_VERSION})
set(CPACK_PACKAGE_CONTACT "KINETOR developers <kinetor@users.noreply.kinetor.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode browser and compiler for KX animations")
set(CPACK_PACKAGE_DESCRIPTION "KINETOR lists the animation scripts and folders of a directory in a\n\
full-screen text-mode grid, compiles a script and its screen files into one\n\
KX animation file, and hands scripts to the user's editor and lister. A\n\
headless command line makes screen files from PNG images, compiles scripts,\n\
describes KX files, plays them in the terminal and exports them as PNG\n\
images or an animated GIF, for Makefiles and batch jobs.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# `kinetor play` loads libchafa.so.0 when it plays, which dpkg-shlibdeps cannot
# see; every other command runs without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libchafa0)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Gzips the man page and adds the Debian changelog in the staged tree only:
# `make install` keeps the plain man page that `man -l` reads. Lintian is told
# which libraries are linked in on purpose, by the names it knows them by
# (it finds no copy of giflib, so giflib needs no override).
get_property(linked_archives GLOBAL PROPERTY KINETOR_LINKED_ARCHIVES)
set(KINETOR_EMBEDDED_LIBRARIES)
foreach(archive IN LISTS linked_archives)
  if(archive MATCHES "^png")
    list(APPEND KINETOR_EMBEDDED_LIBRARIES libpng)
  elseif(archive STREQUAL "z")
    list(APPEND KINETOR_EMBEDDED_LIBRARIES zlib)
  elseif(archive MATCHES "^(tinfo|ncurses)")
    list(APPEND KINETOR_EMBEDDED_LIBRARIES ncurses)
  endif()
endforeach()
list(REMOVE_DUPLICATES KINETOR_EMBEDDED_LIBRARIES)
configure_file(${CMAKE_SOURCE_DIR}/cmake/PackageStaging.cmake.in ${CMAKE_BINARY_DIR}/PackageStaging.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/PackageStaging.cmake)
include(CPack)
