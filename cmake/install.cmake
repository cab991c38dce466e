# cmake --install BUILD --prefix PREFIX: the window, vexlon-cli and vexlon-sim into PREFIX/bin,
# and a menu entry with its icon, so that the program appears in the desktop's menu.
include(GNUInstallDirs)

foreach(program IN ITEMS vexlon vexlon-cli vexlon-sim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET vexlon)
  install(FILES ${PROJECT_SOURCE_DIR}/data/vexlon.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  # Written at install time: the entry names the program by the prefix given to --install, so
  # it starts even when that prefix's bin folder is not on the desktop's PATH.
  install(CODE [[
    set(entry "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications/vexlon.desktop")
    message(STATUS "Installing: ${entry}")
    file(WRITE "${entry}" "[Desktop Entry]
Type=Application
Name=Vexlon200RNQ
Comment=Gang programmer for flash microcontrollers
Exec=\"${CMAKE_INSTALL_PREFIX}/bin/vexlon\" %f
Icon=vexlon
Terminal=false
Categories=Development;Electronics;
")
  ]])
endif()
