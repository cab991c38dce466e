# The programs the test tiers start besides the project's own: each missing one stops the
# configuration with its name, so that no tier quietly skips the tests that need it.
find_program(VEXLON_SREC_CAT srec_cat)
if(NOT VEXLON_SREC_CAT)
  message(FATAL_ERROR "srec_cat not found: the object-file tests compare against it "
                      "(package srecord)")
endif()
file(GLOB VEXLON_PG_INITDB /usr/lib/postgresql/*/bin/initdb)
if(NOT VEXLON_PG_INITDB)
  message(FATAL_ERROR "PostgreSQL's initdb not found under /usr/lib/postgresql: the records "
                      "tests start a server of their own (package postgresql)")
endif()
find_program(VEXLON_SU su)
if(NOT VEXLON_SU)
  message(FATAL_ERROR "su not found: the records tests start PostgreSQL as its own user")
endif()
find_program(VEXLON_CLANG clang++)
if(NOT VEXLON_CLANG)
  message(FATAL_ERROR "clang++ not found: the fuzz targets need it (package clang)")
endif()
find_program(VEXLON_MINGW_GXX x86_64-w64-mingw32-g++-posix)
find_program(VEXLON_WINE wine64 PATHS /usr/lib/wine)
if(NOT VEXLON_MINGW_GXX OR NOT VEXLON_WINE)
  message(FATAL_ERROR "mingw-w64 (x86_64-w64-mingw32-g++-posix) or Wine not found: the Windows "
                      "tier needs both (packages g++-mingw-w64-x86-64-posix, wine64)")
endif()
