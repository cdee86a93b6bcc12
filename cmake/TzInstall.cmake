# cmake --install: the driver and its message library side by side in LIBDIR/odbc, and an
# odbcinst.ini template (the Debian convention) in DATADIR/tzifcl24 that registers the installed
# driver with `odbcinst -i -d -f TEMPLATE`. The template names the driver by its installed path,
# so it is written at install time, when the prefix (--prefix) is known. Setup= names the driver
# too: it exports ConfigDSN, which SQLConfigDataSource calls, and ODBCINSTGetProperties.
include(GNUInstallDirs)
set(TZ_INSTALL_DRIVER_DIR ${CMAKE_INSTALL_LIBDIR}/odbc)
set(TZ_INSTALL_TEMPLATE_DIR ${CMAKE_INSTALL_DATADIR}/tzifcl24)

# The message library must lie beside the driver: that is where the driver looks for it first.
install(TARGETS tzifcl24 tzifcl24R LIBRARY DESTINATION ${TZ_INSTALL_DRIVER_DIR} COMPONENT driver)

install(CODE "
  set(TZ_DRIVER_DIR \"${TZ_INSTALL_DRIVER_DIR}\")
  if(NOT IS_ABSOLUTE \"\${TZ_DRIVER_DIR}\")
    set(TZ_DRIVER_DIR \"\${CMAKE_INSTALL_PREFIX}/\${TZ_DRIVER_DIR}\")
  endif()
  set(TZ_INSTALLED_DRIVER \"\${TZ_DRIVER_DIR}/$<TARGET_FILE_NAME:tzifcl24>\")
  set(TZ_TEMPLATE_DIR \"${TZ_INSTALL_TEMPLATE_DIR}\")
  if(NOT IS_ABSOLUTE \"\${TZ_TEMPLATE_DIR}\")
    set(TZ_TEMPLATE_DIR \"\${CMAKE_INSTALL_PREFIX}/\${TZ_TEMPLATE_DIR}\")
  endif()
  message(STATUS \"Installing: \$ENV{DESTDIR}\${TZ_TEMPLATE_DIR}/odbcinst.ini.template\")
  configure_file(\"${CMAKE_CURRENT_LIST_DIR}/odbcinst.ini.in\"
                 \"\$ENV{DESTDIR}\${TZ_TEMPLATE_DIR}/odbcinst.ini.template\" @ONLY)
" COMPONENT driver)
