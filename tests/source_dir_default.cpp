// Every test binary links this file: a suite run by hand (the binary alone, from any folder, in any
// order of its tests) finds the repository's views, assets and fixtures as it does under ctest, which
// names the repository in PXQ_SOURCE_DIR. A value already set (ctest's, or the caller's) is kept.
#include <cstdlib>

namespace {
const bool kSourceDirNamed = [] {
  ::setenv("PXQ_SOURCE_DIR", PXQ_SOURCE_DIR_DEFAULT, /*overwrite=*/0);
  return true;
}();
}  // namespace
