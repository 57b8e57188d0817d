// The two calls into the host engine, declared in the public header. The
// module never defines them: they stay undefined in fns_mgr.so and are bound
// to the host process at load time, so the module loads into any program that
// provides them.
#pragma once

#include "fns_mgr.h"
