#pragma once

// What both programs say of themselves.

#include "version.h"

constexpr char tarvolin_banner[] = "TARVOLIN FAST!   V" TARVOLIN_VERSION "\n";
constexpr char tarvolin_copyright[] =
    "Copyright 2026 The TARVOLIN authors\n"
    "MIT License\n";
