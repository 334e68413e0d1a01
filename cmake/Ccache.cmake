# ccache for every compile, shared between build folders and worktrees.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # Relative paths in the cache key let separate build folders share hits.
    set(STRATOLUME_CCACHE env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1 "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${STRATOLUME_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${STRATOLUME_CCACHE})
endif()
