// SPDX-License-Identifier: GPL-3.0-or-later
// The radio link against a real rigctld with hamlib's dummy radio: how soon a
// killed or frozen daemon shows as "not answering", how long any call of the
// window's thread (the model's poll, Zero-beat, Shift+click) takes meanwhile,
// how soon the link is back, and where Zero-beat puts a tone heard at 0 dB
// SNR in 500 Hz in each sideband mode. Prints tables.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/cw_taps.h"
#include "receiver/engine.h"
#include "receiver/receiver.h"
#include "tests/support/rigctld_server.h"

namespace {

using namespace vortane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::RigctldServer;

// At this rate a block of 1024 samples is 0.1 s of audio.
constexpr double kRate = 10240.0;
// A carrier exactly on the dial is heard at this pitch in CW and CWR; see heard().
constexpr double kCwOffset = 700.0;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Collects one table cell's readings. median() sorts v in place, so the order of adding is lost,
// and for an even count it takes the upper middle value: v[2] of four. Without readings both
// figures are 0.
struct Figures {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    double median() {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double max() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

// Calls the model as the window's thread does, every 5 ms, until done()
// or the limit; returns the longest call.
template <class Done>
double hold_while(Receiver& r, Done done, std::chrono::milliseconds limit) {
    // One reading spans all four calls together, so it bounds each of them from above. done() and
    // the sleep stay outside it. The limit is checked between rounds only, and the result doesn't
    // tell whether done() or the limit ended the loop.
    double longest = 0;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end && !done()) {
        const auto t0 = Clock::now();
        r.poll_radio();
        r.poll_cw();
        r.retune_click(65);
        r.zero_beat();
        longest = std::max(longest, ms(Clock::now() - t0));
        std::this_thread::sleep_for(5ms);
    }
    return longest;
}

void hang_table(int trials) {
    std::printf("rigctld -m 1 lost and back, %d trials each (ms: median / max)\n", trials);
    std::printf("%-8s %-22s %-22s %-22s\n", "how", "to 'not answering'", "longest UI call", "back after");
    for (const bool freeze : {false, true}) {
        Figures to_msg, hold, back;
        for (int t = 0; t < trials; ++t) {
            // A fresh daemon and model for each trial, so no link state carries over from the last
            // one.
            RigctldServer server;
            server.tune(7'030'000, "CW");
            Receiver r;
            r.press_filter(*filter_index("cw400"));
            r.set_text(Option::rigctld, server.address());
            r.set(Option::radio, 2);
            hold_while(r, [&] { return r.radio_connected(); }, 10s);
            // Waits of 0, 37, 74 up to 222 ms, then 259 % 250 = 9 ms, and so on.
            std::this_thread::sleep_for(std::chrono::milliseconds(37 * t % 250));  // any phase of the poll
            const auto t0 = Clock::now();
            if (freeze) server.freeze();
            else server.kill();
            // Negative until the state first shows, since 0 would be a valid time.
            double seen = -1;
            // Keeps the first sighting, then goes on polling so that the longest call also covers
            // the time after the message.
            const double longest = hold_while(r, [&] {
                if (seen < 0 && r.radio().state == RadioState::not_answering) seen = ms(Clock::now() - t0);
                return seen >= 0 && ms(Clock::now() - t0) > 3000;  // held down for 3 s in all
            }, 10s);
            to_msg.add(seen);
            hold.add(longest);
            // Taken before the daemon is brought back, so a killed one's start-up counts in "back
            // after".
            const auto t1 = Clock::now();
            if (freeze) server.thaw();
            else server.start();
            hold_while(r, [&] { return r.radio_connected(); }, 10s);
            back.add(ms(Clock::now() - t1));
        }
        std::printf("%-8s %8.0f / %-11.0f %8.1f / %-11.1f %8.0f / %-11.0f\n", freeze ? "SIGSTOP" : "killed",
                    to_msg.median(), to_msg.max(), hold.median(), hold.max(), back.median(), back.max());
    }
}

// Pitch in Hz of a signal at rf with the radio on dial. With rf 100 Hz below the dial, CW gives
// -100 + 700 = 600 Hz and CWR gives 800 Hz.
double heard(const std::string& mode, double rf, int64_t dial) {
    if (mode == "USB") return rf - dial;
    if (mode == "LSB") return dial - rf;
    if (mode == "CW") return rf - dial + kCwOffset;
    return dial - rf + kCwOffset;  // CWR
}

void zero_beat_table(int trials) {
    std::printf("\nZero-beat at 0 dB SNR in 500 Hz, pitch 600 Hz, tone first 40..140 Hz off; %d trials per mode\n",
                trials);
    std::printf("%-5s %-14s %-14s %-10s\n", "mode", "|error| median", "|error| max", "failed");
    RigctldServer server;
    Receiver r;
    r.press_filter(*filter_index("cw400"));
    r.set_text(Option::rigctld, server.address());
    r.set(Option::radio, 2);
    // The offsets and the noise draw from this one generator, so how many blocks a trial runs
    // changes the offsets of later trials.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> off(40.0, 140.0);
    for (const std::string mode : {"CW", "CWR", "USB", "LSB"}) {
        Figures error;
        int failed = 0;
        for (int t = 0; t < trials; ++t) {
            // Steps of 1000 Hz keep the wait below from taking the previous trial's dial for the
            // new one.
            const int64_t dial = 7'010'000 + 1000 * t;
            server.tune(dial, mode);
            const auto until_shown = Clock::now() + 10s;
            while (Clock::now() < until_shown && !(r.radio_connected() && r.radio().dial_hz == dial)) {
                r.poll_radio();
                std::this_thread::sleep_for(10ms);
            }
            // Even trials start below 600 Hz (460 to 560), odd ones above it (640 to 740).
            const double first = 600.0 + (t % 2 ? 1 : -1) * off(random);
            const bool upper = mode == "USB" || mode == "CW";
            // The inverse of heard(): for CW at 500 Hz, audio is -200, rf is dial - 200, and
            // heard() gives 500 again.
            const double audio = mode == "CW" || mode == "CWR" ? first - kCwOffset : first;
            const double rf = upper ? dial + audio : dial - audio;
            bool done = false;
            // The observer writes to this trial's done, so it must be forgotten before done goes
            // out of scope.
            const int id = r.observe([&](const ReceiverChange& c) { done |= c.kind == ReceiverChange::zero_beat; });
            r.zero_beat();
            // Tone power is 4000² / 2 = 8e6. Equal noise power in 500 Hz means 5120 / 500 = 10.24
            // times that over the whole band, a deviation of about 9051.
            std::normal_distribution<double> noise(0.0, std::sqrt(4000.0 * 4000.0 / 2.0 * (kRate / 2.0) / 500.0));
            double phase = 0;
            std::vector<int32_t> block(1024);
            int64_t now = dial;
            for (int b = 0; b < 200 && !done; ++b) {
                // Read anew for each block so the tone moves once the radio is retuned; phase runs
                // on, so it has no jump.
                now = server.dial_hz();
                for (int32_t& s : block) {
                    phase += 2.0 * std::numbers::pi * heard(mode, rf, now) / kRate;
                    s = static_cast<int32_t>(std::lround(4000.0 * std::sin(phase) + noise(random)));
                }
                tap_before_bandpass(r.engine().path.cw, r.engine().state, block.data(), 1024);
                r.poll_cw();
                r.poll_radio();
                std::this_thread::sleep_for(10ms);
            }
            r.forget(id);
            // The change can be reported before the daemon has the new dial.
            const auto until = Clock::now() + 3s;
            while (Clock::now() < until && server.dial_hz() == dial) std::this_thread::sleep_for(20ms);
            // Judged by the daemon's own dial, not by what the model shows.
            const double e = std::abs(heard(mode, rf, server.dial_hz()) - 600.0);
            if (!done || server.dial_hz() == dial || e > 1000.0) {  // no retune, or a dial read that is not ours
                ++failed;
                continue;
            }
            error.add(e);
        }
        // Failed trials are left out of both error figures; if all fail, these print as 0.
        std::printf("%-5s %8.1f Hz    %8.1f Hz    %d\n", mode.c_str(), error.median(), error.max(), failed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Text that isn't a number reads as 0 and is raised to 1.
    const int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    hang_table(trials);
    zero_beat_table(trials * 4);
    return 0;
}
