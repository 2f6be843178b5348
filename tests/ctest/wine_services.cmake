# Starts or stops wine's server and services for the Windows programs of a test run, in the
# build's prefix, which WINE_ENVIRONMENT (the NAME=value settings of the build's wine) and
# PREFIX name; SERVER_FOLDERS is the TMPDIR in which the server makes its folder. Their output
# goes to the file LOG, never to a test's own output. LOCK is the build folder's file that
# runs in that folder take in turn, each for its start, and for its stop's removal of the
# server's folder.
#   cmake -DACTION=start|stop -DWINE_ENVIRONMENT=... -DPREFIX=... -DSERVER_FOLDERS=... -DLOG=...
#         -DLOCK=... -P wine_services.cmake
#
# start: makes the prefix where it is missing, then starts the server, unless one is up
#   already, and with a first program the services. A server that another run in the same
#   build folder uses, or that was started by hand, is used as it is: it is never ended from
#   here, so that two runs at once share it. A server that the build's test discovery left
#   ends by itself within seconds, and is waited out first. Two runs started at the same
#   moment would both see no server, and the second's start of one would be refused: the
#   lock has the second wait until the first has started the server, which it then uses.
# stop: waits for the run's server to end, which it does once its last program has been
#   gone for linger seconds, and then, holding the lock, so that no start is under way,
#   deletes the folder that the server leaves behind; one still up after that, or started
#   meanwhile, serves another run, or was started by hand, and is left up.

# The seconds that the server started here stays up after its last program has ended: time
# enough for ctest to start the next test, which then finds the services up.
set(linger 5)

# Runs a command with the build's wine settings, its output going to the log, for at most
# timeout seconds, and fails with the command's words should it fail. It runs in a session of
# its own, with all that it starts, wine's services among them: a Ctrl-C of the run then
# reaches none of them, which, caught while they start, could leave them waiting for one
# another for good.
function(run_with_wine timeout)
  execute_process(COMMAND setsid --wait env ${WINE_ENVIRONMENT} ${ARGN} OUTPUT_FILE ${LOG} ERROR_FILE ${LOG}
                  TIMEOUT ${timeout} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(READ ${LOG} said)
    message(FATAL_ERROR "${ARGN}: ${result}\n${said}")
  endif()
endfunction()

# Tells in ended whether the prefix's server, if one is up, ended within timeout seconds.
# wineserver -w returns at once where no server is up.
function(wait_for_server timeout ended)
  execute_process(COMMAND env ${WINE_ENVIRONMENT} wineserver -w OUTPUT_QUIET ERROR_QUIET TIMEOUT ${timeout}
                  RESULT_VARIABLE result)
  if(result EQUAL 0)
    set(${ended} TRUE PARENT_SCOPE)
  else()
    set(${ended} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Takes the lock, which is let go when this script's process ends, however it ends, within
# timeout seconds; tells in taken whether it did, and in why what file(LOCK) said where not.
function(take_lock timeout taken why)
  file(LOCK "${LOCK}" GUARD PROCESS TIMEOUT ${timeout} RESULT_VARIABLE locked)
  if(locked EQUAL 0)
    set(${taken} TRUE PARENT_SCOPE)
  else()
    set(${taken} FALSE PARENT_SCOPE)
    set(${why} "${locked}" PARENT_SCOPE)
  endif()
endfunction()

if(ACTION STREQUAL "start")
  take_lock(170 locked why)  # within the start's own limit, in tests/CMakeLists.txt
  if(NOT locked)
    message(FATAL_ERROR "${LOCK}, which another run in this build folder holds, was not let go within 170 s: ${why}")
  endif()
  if(NOT IS_DIRECTORY ${PREFIX})
    # Makes the prefix, and waits for all that making it started to end, so that no test
    # meets a prefix still being set up.
    file(MAKE_DIRECTORY ${PREFIX})
    run_with_wine(120 wineboot --init)
    wait_for_server(60 server_gone)
  else()
    wait_for_server(5 server_gone)
  endif()
  if(server_gone)
    run_with_wine(30 wineserver -p${linger})
  endif()
  run_with_wine(120 wine cmd /c exit)
elseif(ACTION STREQUAL "stop")
  math(EXPR stop_wait "${linger} + 5")
  wait_for_server(${stop_wait} server_gone)
  if(server_gone)
    # A lock held past 5 s is another run's start, which starts a server of its own and uses it.
    take_lock(5 locked why)
    if(locked)
      wait_for_server(1 server_gone)  # none was started between the wait and the lock
    else()
      set(server_gone FALSE)
    endif()
  endif()
  if(server_gone)
    file(REMOVE_RECURSE "${SERVER_FOLDERS}")
    file(MAKE_DIRECTORY "${SERVER_FOLDERS}")
  else()
    message(STATUS "the wine server in ${PREFIX} serves another run, or was started by hand: left up")
  endif()
else()
  message(FATAL_ERROR "ACTION must be start or stop, not '${ACTION}'")
endif()
