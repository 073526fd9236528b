// Marks the names the library exports; everything else is built hidden.
#pragma once

#define AMBRIX_EXPORT __attribute__((visibility("default")))
