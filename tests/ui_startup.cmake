# gbbig-gui without a display: one line and exit status 1 instead of Qt's abort; with the
# platform chosen (QT_QPA_PLATFORM or -platform) Qt decides, and offscreen starts, also with
# -iconic and arguments that it ignores.
#
# Included by tests/CMakeLists.txt it adds the tests; run as a script
# (cmake -DGUI=... -DCASE=... -P ui_startup.cmake) it runs one case.
if(CMAKE_SCRIPT_MODE_FILE)
  set(clean --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM)
  if(CASE STREQUAL "no_display")
    set(env ${clean})
    set(args)
    set(want_rc 1)
    set(want_err "gbbig-gui: cannot open a display: set DISPLAY or WAYLAND_DISPLAY\n")
  elseif(CASE STREQUAL "unreachable_display")
    set(env ${clean} DISPLAY=:9999)
    set(args)
    set(want_rc 1)
    set(want_err "gbbig-gui: cannot open display :9999\n")
  elseif(CASE STREQUAL "unreachable_display_option")
    set(env ${clean} DISPLAY=:9999)
    set(args -display :9998)
    set(want_rc 1)
    set(want_err "gbbig-gui: cannot open display :9998\n")
  elseif(CASE STREQUAL "offscreen_variable")
    set(env ${clean} DISPLAY=:9999 QT_QPA_PLATFORM=offscreen)
    set(args)
    set(want_rc 124)  # still running when timeout stopped it
  elseif(CASE STREQUAL "platform_option")
    set(env ${clean})
    set(args -platform offscreen)
    set(want_rc 124)
  elseif(CASE STREQUAL "iconic_and_other_arguments")
    set(env ${clean})
    set(args -iconic -platform offscreen notes.txt --frobnicate)
    set(want_rc 124)
  else()
    message(FATAL_ERROR "unknown case ${CASE}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${env} timeout 2 ${GUI} ${args}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(NOT rc STREQUAL want_rc)
    message(FATAL_ERROR "exit status ${rc}, expected ${want_rc}; stderr:\n${err}")
  endif()
  if(DEFINED want_err AND NOT err STREQUAL want_err)
    message(FATAL_ERROR "stderr:\n${err}\nexpected:\n${want_err}")
  endif()
  if(DEFINED want_err AND NOT out STREQUAL "")
    message(FATAL_ERROR "unexpected standard output:\n${out}")
  endif()
  return()
endif()

if(TARGET gbbig-gui)
  foreach(case no_display unreachable_display unreachable_display_option offscreen_variable
               platform_option iconic_and_other_arguments)
    add_test(NAME window.startup.${case}
             COMMAND ${CMAKE_COMMAND} -DGUI=$<TARGET_FILE:gbbig-gui> -DCASE=${case} -P
                     ${CMAKE_CURRENT_LIST_FILE})
    set_tests_properties(window.startup.${case} PROPERTIES TIMEOUT 30)
  endforeach()
endif()
