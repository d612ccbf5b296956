# Sourced by scripts/run, scripts/test and scripts/bench: what every build
# shares. Compile through ccache, with its cache outside the clone. Paths
# below the clone are hashed relative to it and the working folder is left
# out of the hash, so a fresh clone in another folder hits what an earlier
# one compiled.
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/quenmrk-ccache}
export CCACHE_BASEDIR=$root
export CCACHE_NOHASHDIR=1
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The one configuration of build/release: the program, scripts/test's
# benchmark build and scripts/bench share the tree, so a different option in
# any of them would rebuild the whole tree when another runs.
configure_release() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_WERROR=ON -DQM_TESTS=OFF -DQM_BENCH=ON \
    "${launcher[@]}" >/dev/null
}
