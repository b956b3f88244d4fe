# The version, from one place: the project's version, and in a git checkout
# how far HEAD is from the tag of that version (or from the start, before the
# tag exists). A release tag v0.1.0 gives 0.1.0; five commits later it is
# 0.1.0+5.g1a2b3c4, which also sorts after it as a Debian version.
set(KINETOR_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --long --match v${PROJECT_VERSION}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE described
                  RESULT_VARIABLE describe_status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(describe_status EQUAL 0 AND described MATCHES "-([0-9]+)-g([0-9a-f]+)$")
    set(distance ${CMAKE_MATCH_1})
    set(commit ${CMAKE_MATCH_2})
  else()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE distance
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE commit
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(distance "git${distance}")
  endif()
  if(commit AND NOT distance STREQUAL "0")
    set(KINETOR_VERSION "${PROJECT_VERSION}+${distance}.g${commit}")
  endif()
  # A new commit or checkout configures again, so the version follows HEAD.
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE git_dir
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(EXISTS ${git_dir}/logs/HEAD)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
  endif()
endif()

# Written only when it changes, so a configure without a new commit rebuilds
# nothing.
configure_file(${CMAKE_SOURCE_DIR}/cmake/build_info.h.in ${CMAKE_BINARY_DIR}/generated/build_info.h @ONLY)
add_library(kinetor_build_info INTERFACE)
target_include_directories(kinetor_build_info INTERFACE ${CMAKE_BINARY_DIR}/generated)
