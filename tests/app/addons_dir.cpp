// The application under test finds its common add-ons where this folder builds them.

#include <cstdlib>

namespace {

const int set_addons_dir = setenv("DOLMETS_ADDONS_DIR", TEST_COMMON_ADDONS, 1);

} // namespace
