// SPDX-License-Identifier: GPL-3.0-or-later
// A child process for the exit test: runs the program's JACK stream on the
// default server's "system" rows and prints "started"; once the server runs
// no more cycles (the parent hangs it), stops the stream and asks for the
// rows, both of which give up on the server and leave their calls behind,
// prints "exiting" (or "nothing given up" if no call gave up) and returns
// kNormalEnd from main (a status of its own, so that a status lost on the way
// shows). Given the server's process id, it lets the server go on (SIGCONT)
// just before returning, so that the calls wake up while the process exits.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "audio/audio_stream.h"
#include "audio/bounded_call.h"
#include "audio/jack_stream.h"

namespace {

constexpr int kNormalEnd = 9;

int pass_through(const int16_t* input, int16_t* output, unsigned long frames, void*) {
    std::memcpy(output, input, frames * 2 * sizeof(int16_t));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vortane;
    prepare_audio_environment();
    StreamHealth health;
    JackStream stream;
    const DuplexRequest request{"system", "system", kStreamBlock, {pass_through, nullptr}, &health};
    std::string message;
    if (!stream.start(request, message)) {
        std::fprintf(stderr, "%s", message.c_str());
        return 3;
    }
    std::puts("started");
    std::fflush(stdout);

    std::string reason;
    for (int i = 0; i < 1000 && stream.condition(reason) == StreamCondition::running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stream.condition(reason) == StreamCondition::running) return 4;
    stream.stop();
    if (list_jack_rows(std::chrono::milliseconds(300)).reached) return 5;
    std::puts(bounded_call_given_up() ? "exiting" : "nothing given up");
    std::fflush(stdout);
    if (argc > 1) kill(static_cast<pid_t>(std::atoi(argv[1])), SIGCONT);
    return kNormalEnd;
}
