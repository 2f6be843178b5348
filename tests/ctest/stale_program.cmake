# Tells whether a test program is stale, as a build that failed leaves it, with the list of
# its tests from the build before: read by ctest with that list (add_test_program in
# tests/CMakeLists.txt), where Ninja makes the build.

# Tells in why, for the test program target of the Ninja build in build_folder, why it is
# stale, or "" where it is not: stale where a build of the target would do anything, as
# after a compile or a link that failed, or a build stopped before them, or an edit of what
# it is built from, the programs that it runs among them. Ninja says, in a dry run, what that
# build would do first. The build's manifest goes to Ninja by its whole path, which is no
# output of the build: so Ninja does not first check whether CMake must make the manifest
# again, a check that a dry run would report as work, and end on.
function(stale_program ninja build_folder target why)
  execute_process(COMMAND "${ninja}" -f "${build_folder}/build.ninja" -n "${target}" WORKING_DIRECTORY "${build_folder}"
                  OUTPUT_VARIABLE planned ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    set(${why} "${target} may be stale: ${ninja} -n ${target}, in ${build_folder}, failed: ${result}\n${errors}" PARENT_SCOPE)
  elseif(planned MATCHES "^ninja: no work to do\\.\n$")
    set(${why} "" PARENT_SCOPE)
  else()
    string(REGEX REPLACE "^\\[[0-9/]+\\] ([^\n]*).*" "\\1" first_step "${planned}")
    set(why_text "${target} is stale, as a build that failed or was stopped leaves it, or an edit since; ")
    set(${why} "${why_text}a build would begin with: ${first_step}. Build again" PARENT_SCOPE)
  endif()
endfunction()
