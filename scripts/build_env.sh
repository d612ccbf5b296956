# Sourced by scripts/run, scripts/test and scripts/bench: what every build
# shares. The compiler cache needs nothing here: each build tree compiles
# through the ccache launcher its configuration wrote (cmake/ccache.cmake),
# so a build typed by hand hits the cache as the scripts' builds do.

# The one configuration of build/release: the program, scripts/test's
# benchmark build and scripts/bench share the tree, so a different option in
# any of them would rebuild the whole tree when another runs.
configure_release() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_WERROR=ON -DQM_TESTS=OFF -DQM_BENCH=ON >/dev/null
}
