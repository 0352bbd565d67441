// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program started with standard input, output or error closed (prog >&-)
// would give that number to the first file it opens, and then write its sound
// into INPUT's descriptor. Each closed one is taken by /dev/null opened the
// wrong way round, so that any use of it fails with "Bad file descriptor".
namespace vortane {

// Call first in main, before anything is opened.
void take_closed_standard_descriptors();

}  // namespace vortane
