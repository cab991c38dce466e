# The install step as the README gives it, into a scratch prefix: the programs run from there and
# the menu entry names the installed window and its icon.
#   cmake -DBUILD=<build folder> -DPREFIX=<scratch prefix> -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

foreach(program IN ITEMS vexlon vexlon-cli vexlon-sim)
  if(NOT EXISTS "${PREFIX}/bin/${program}")
    message(FATAL_ERROR "${program} was not installed")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/vexlon-cli" --help RESULT_VARIABLE rc OUTPUT_VARIABLE help)
if(NOT rc EQUAL 0 OR NOT help MATCHES "--log-dir")
  message(FATAL_ERROR "the installed vexlon-cli does not run: ${rc}")
endif()

set(entry "${PREFIX}/share/applications/vexlon.desktop")
if(NOT EXISTS "${entry}")
  message(FATAL_ERROR "no menu entry")
endif()
file(STRINGS "${entry}" lines)
foreach(expected IN ITEMS "[Desktop Entry]" "Type=Application" "Name=Vexlon200RNQ" "Icon=vexlon"
                          "Exec=\"${PREFIX}/bin/vexlon\" %f")
  list(FIND lines "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the menu entry lacks the line ${expected}")
  endif()
endforeach()
if(NOT EXISTS "${PREFIX}/share/icons/hicolor/scalable/apps/vexlon.svg")
  message(FATAL_ERROR "no icon")
endif()
find_program(validate desktop-file-validate)
if(validate)
  execute_process(COMMAND ${validate} "${entry}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate: ${out}")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
