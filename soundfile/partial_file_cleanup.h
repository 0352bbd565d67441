// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Removes the temporary file of the output in progress when a signal ends the
// program, so an interrupted run leaves no hidden partial file behind.
#include <functional>
#include <string>

namespace vortane {

// Installs the handler for every signal that ends the process by default and
// can be caught. Signals the program was started with ignored stay ignored
// (nohup, background jobs). Call once from main, before any output is made.
void remove_partial_output_on_signal();

// From now until forget_partial_file(), a signal that ends the program first
// removes the file `name` in the folder open as dir_fd. One file at a time;
// name must be a single path component of at most NAME_MAX bytes (throws
// std::length_error otherwise, so no file goes unregistered).
void register_partial_file(int dir_fd, const std::string& name);
void forget_partial_file();

// Temporary files of earlier runs for the same OUTPUT that could not remove
// their own (killed with SIGKILL, a crash, a power cut) are removed by the
// next run. Only ours: in the folder open as dir_fd, named `prefix` and then
// `random_length` letters or digits, a regular file of this user, older than
// kStalePartialSeconds and not locked by a run still writing it (each run
// holds flock on its own temporary file until it is renamed).
inline constexpr int kStalePartialSeconds = 10;
void remove_stale_partial_files(int dir_fd, const std::string& prefix, size_t random_length);

// The general form: calls take(fd, name) for each leftover in dir_fd whose
// name `matches`, under the same conditions (a regular file of this user,
// older than kStalePartialSeconds, not locked). fd is the file open
// read-only with the lock held; it closes after take returns.
void for_each_abandoned_file(int dir_fd, const std::function<bool(const std::string&)>& matches,
                             const std::function<void(int fd, const std::string& name)>& take);

// Whether name[from..] is letters and digits only: the random part of a
// temporary file's name.
bool is_random_part(const std::string& name, size_t from);

}  // namespace vortane
