// Symbol visibility for the module. Everything is hidden by default (the
// build passes -fvisibility=hidden); only what carries FNS_EXPORT reaches the
// dynamic symbol table, which is how the host engine finds the module's two
// public names.
#pragma once

#define FNS_EXPORT __attribute__((visibility("default")))
