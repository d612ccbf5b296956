# Every build tree compiles through ccache when it is installed, and carries
# the cache's settings itself: `cmake --build build/test` typed in a shell
# hits what scripts/test, another clone or another folder compiled. The
# launcher, written into the tree, keeps the cache outside the clone
# (CCACHE_DIR, when set while building, wins), hashes paths below the
# sources relative to them and leaves the working folder out of the hash, so
# a fresh clone in another folder hits too. It leaves the locale (LANG and
# LC_*) out as well, which ccache would otherwise hash for the language of
# the compiler's messages: a shell set to another language than the one that
# filled the cache hits too, at worst replaying a warning in the other
# language. -DQM_CCACHE=OFF leaves the compiler launcher to
# CMAKE_<LANG>_COMPILER_LAUNCHER.
option(QM_CCACHE "Compile through ccache, with the project's cache settings, when it is installed" ON)
if(QM_CCACHE)
  find_program(QM_CCACHE_PROGRAM ccache)
endif()
if(QM_CCACHE AND QM_CCACHE_PROGRAM)
  set(QM_CCACHE_LAUNCHER ${PROJECT_BINARY_DIR}/ccache-launcher)
  # Written again only when its text changes, so a configure rebuilds nothing.
  file(CONFIGURE OUTPUT ${QM_CCACHE_LAUNCHER} CONTENT [[#!/bin/sh
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/quenmrk-ccache}"
export CCACHE_BASEDIR='@PROJECT_SOURCE_DIR@'
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}locale"
exec '@QM_CCACHE_PROGRAM@' "$@"
]] @ONLY)
  file(CHMOD ${QM_CCACHE_LAUNCHER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
  # Plain variables, over whatever launcher an older configuration cached.
  set(CMAKE_C_COMPILER_LAUNCHER ${QM_CCACHE_LAUNCHER})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QM_CCACHE_LAUNCHER})
endif()
