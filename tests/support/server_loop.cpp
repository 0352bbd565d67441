// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/server_loop.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include <jack/jack.h>

#include "tests/support/pipewire_server.h"
#include "tests/support/signal_delay.h"

namespace vortane::test {
namespace {

// Wires a JACK probe round the default source and sink, then judges what comes back.
// patch_probe_round_defaults makes the connections and has to come before measure_loop, which
// plays a different noise on each channel, records, and finds the delay on the left channel. That
// one delay is the base for the scores of both channels: whole-signal correlation, share of clean
// pieces and crosstalk. Failed wiring throws, while a signal that does not come back is reported
// as a take with arrived false.
std::vector<std::string> ports(jack_client_t* client, const std::string& pattern, unsigned long flags) {
    std::vector<std::string> names;
    const char** found = jack_get_ports(client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags);
    for (const char** p = found; p != nullptr && *p != nullptr; ++p) names.emplace_back(*p);
    // The names were copied above, so the array can go; it is null when no port matched, which the
    // loop also allows for.
    jack_free(found);
    return names;
}

// Normalised, so gain does not matter: played {1, 2} against recorded {0.5, 1} gives 2.5 / sqrt(5
// * 1.25) = 1. An inverted signal gives -1. Samples past the end of the recording are left out of
// all three sums.
double correlation(const std::vector<float>& played, const std::vector<float>& recorded, size_t lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t k = 0; k < played.size() && lag + k < recorded.size(); ++k) {
        xy += static_cast<double>(played[k]) * recorded[lag + k];
        xx += static_cast<double>(played[k]) * played[k];
        yy += static_cast<double>(recorded[lag + k]) * recorded[lag + k];
    }
    // Silence on either side, or a lag past the end, would divide by zero; it counts as no
    // correlation.
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
}

// The best of the lags around a whole-frame lag: the converters may shift
// the signal by a fraction of a frame.
double best_correlation(const std::vector<float>& played, const std::vector<float>& recorded, size_t lag) {
    double best = 0.0;
    // Lag 10 tries 9, 10 and 11; lag 0 tries only 0 and 1, because an unsigned 0 - 1 would wrap.
    for (size_t l = lag > 0 ? lag - 1 : 0; l <= lag + 1; ++l) best = std::max(best, correlation(played, recorded, l));
    return best;
}

double clean_share(const std::vector<float>& played, const std::vector<float>& recorded, size_t lag, double rate) {
    // At 48000 Hz a piece is 2400 frames and is tried at shifts from -2400 to 2400. One second of
    // signal makes 20 pieces, and 19 found gives 0.95.
    const auto piece = static_cast<size_t>(0.05 * rate);
    const auto reach = static_cast<long>(0.05 * rate);
    int pieces = 0, clean = 0;
    for (size_t start = 0; start + piece <= played.size(); start += piece, ++pieces) {
        const std::vector<float> part(played.begin() + static_cast<long>(start),
                                      played.begin() + static_cast<long>(start + piece));
        for (long shift = -reach; shift <= reach; ++shift) {
            // Signed, because an early piece shifted back can land before the recording starts;
            // positions where the piece would not fit whole are skipped.
            const long at = static_cast<long>(lag + start) + shift;
            if (at < 0 || static_cast<size_t>(at) + piece > recorded.size()) continue;
            if (correlation(part, recorded, static_cast<size_t>(at)) > 0.9) {
                ++clean;
                // One match is enough, so a piece is counted at most once and the share stays
                // within 1.
                break;
            }
        }
    }
    return pieces > 0 ? static_cast<double>(clean) / pieces : 0.0;
}

}  // namespace

void patch_probe_round_defaults(JackProbe& probe) {
    jack_status_t status{};
    // PipeWire's JACK layer names a node's client after its description
    // ("vortane_sink Audio/Sink sink"), hence the patterns.
    jack_client_t* client = jack_client_open("vortane_patch", JackNoStartServer, &status);
    if (client == nullptr) throw std::runtime_error("patch_probe_round_defaults: no JACK server");
    const auto play = ports(client, probe.name() + ":play_", JackPortIsOutput);
    const auto record = ports(client, probe.name() + ":record_", JackPortIsInput);
    const auto source_in = ports(client, "^" + std::string(PipeWireServer::kSource) + "[^:]*:input_", JackPortIsInput);
    const auto monitor = ports(client, "^" + std::string(PipeWireServer::kSink) + "[^:]*:monitor_", JackPortIsOutput);
    std::string failed;
    if (play.size() < 2 || record.size() < 2 || source_in.size() < 2 || monitor.size() < 2) {
        failed = "missing ports among:";
        // The empty pattern and zero flags match every audio port, so the message shows what the
        // server did offer.
        for (const std::string& name : ports(client, "", 0)) failed += " " + name;
    } else {
        for (size_t c = 0; c < 2; ++c) {
            if (jack_connect(client, play[c].c_str(), source_in[c].c_str()) != 0) failed = play[c];
            if (jack_connect(client, monitor[c].c_str(), record[c].c_str()) != 0) failed = monitor[c];
        }
    }
    // The connections belong to the ports, not to this client, so they outlast it; closing before
    // the throw covers the failure path too.
    jack_client_close(client);
    if (!failed.empty()) throw std::runtime_error("patch_probe_round_defaults: cannot connect " + failed);
}

LoopTake measure_loop(JackProbe& probe, double seconds, double record_seconds) {
    const double rate = probe.sample_rate();
    const auto frames = static_cast<size_t>(seconds * rate);
    const auto record_frames = static_cast<size_t>(record_seconds * rate);
    // Different seeds make the channels unrelated, so a strong correlation across them means
    // leakage.
    std::vector<std::vector<float>> signal = {band_noise(frames, rate, 1), band_noise(frames, rate, 2)};
    probe.play(signal, record_frames);
    LoopTake take;
    // Allows five seconds beyond the recording itself: a 3 s recording may take 8 s.
    if (!probe.wait_recorded(record_frames, std::chrono::milliseconds(static_cast<int>(record_seconds * 1000) + 5000))) {
        return take;
    }
    const std::vector<float> left = probe.recording(0, record_frames);
    const std::vector<float> right = probe.recording(1, record_frames);
    // Only delays up to record_frames - frames can be found, so the recording has to be longer
    // than the signal by the largest delay expected.
    const auto lag = find_delay(signal[0], left);
    if (!lag) return take;
    take.arrived = true;
    take.delay_frames = *lag;
    take.correlation[0] = best_correlation(signal[0], left, *lag);
    take.correlation[1] = best_correlation(signal[1], right, *lag);
    take.clean_share[0] = clean_share(signal[0], left, *lag, rate);
    take.clean_share[1] = clean_share(signal[1], right, *lag, rate);
    // Absolute values, so that leakage with inverted sign counts as well.
    take.crosstalk = std::max(std::abs(correlation(signal[1], left, *lag)), std::abs(correlation(signal[0], right, *lag)));
    return take;
}

}  // namespace vortane::test
