# Ends any wine server already up in the build's prefix, then starts wine's server and, with
# a first program, the services it keeps, all with their output in the file LOG, for the
# Windows programs of a test run to share. Once the last of those programs has ended, the
# server and the services stay up for 10 seconds, time enough for the next test to start,
# and then end by themselves. WINE_ENVIRONMENT holds the NAME=value settings of the build's
# wine.
#   cmake -DWINE_ENVIRONMENT=... -DLOG=... -P start_wine_services.cmake

# Runs command with the build's wine settings, its output going to the log, and fails with
# the command's words should it fail.
function(run_with_wine)
  execute_process(COMMAND env ${WINE_ENVIRONMENT} ${ARGN} OUTPUT_FILE ${LOG} ERROR_FILE ${LOG}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(READ ${LOG} said)
    message(FATAL_ERROR "${ARGN}: ${result}\n${said}")
  endif()
endfunction()

# A server already up in the build's prefix, left by the build's test discovery or started
# by hand to debug (wineserver -p, which never ends by itself), is ended first, with every
# Windows program it serves, so that the one started here is the run's: the prefix belongs
# to the build. wineserver -k fails where no server is up, which is as good.
execute_process(COMMAND env ${WINE_ENVIRONMENT} wineserver -k OUTPUT_QUIET ERROR_QUIET)
run_with_wine(wineserver -w)
run_with_wine(wineserver -p10)
run_with_wine(wine cmd /c exit)
