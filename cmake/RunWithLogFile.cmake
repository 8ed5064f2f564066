# Runs one build-time program with its standard output and error in a log
# file, so the build's output shows only the build's progress; when the
# program fails, the end of its log is shown with the failure.
#
#     cmake -DPROGRAM=<program> -DARGUMENT=<its one argument> -DLOG=<log file>
#           -P RunWithLogFile.cmake

foreach(_required PROGRAM ARGUMENT LOG)
    if(NOT DEFINED ${_required})
        message(FATAL_ERROR "RunWithLogFile.cmake needs -D${_required}=...")
    endif()
endforeach()

get_filename_component(_name ${PROGRAM} NAME)
execute_process(
    COMMAND ${PROGRAM} ${ARGUMENT}
    OUTPUT_FILE ${LOG}
    ERROR_FILE ${LOG}
    RESULT_VARIABLE _result)

if(NOT _result EQUAL 0)
    file(STRINGS ${LOG} _lines)
    list(LENGTH _lines _count)
    set(_shown 40)
    if(_count GREATER _shown)
        math(EXPR _first "${_count} - ${_shown}")
        list(SUBLIST _lines ${_first} ${_shown} _lines)
    endif()
    list(JOIN _lines "\n" _tail)
    message(FATAL_ERROR "${_name} failed (${_result}); the end of its log ${LOG}:\n${_tail}")
endif()
