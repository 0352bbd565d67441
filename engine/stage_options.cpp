// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/stage_options.h"

#include <algorithm>


namespace vortane {

namespace {

constexpr StageSwitchRow kSwitches[] = {
    {StageId::nb, "nb", true, "NB", "noise blanker: silences impulses (crashes, clicks) before the band-pass"},
    {StageId::notch, "notch", false, "Notch", "manual notches (right click on the spectrum places or removes one)"},
    {StageId::auto_notch, "auto-notch", true, "Auto notch",
     "tracking notches: find steady carriers and whistles and follow them as they drift (in CW never the pitch)"},
    {StageId::nr2, "nr2", true, "NR2", "spectral noise reduction for voice"},
    {StageId::apf, "apf", true, "APF", "peaking filter on the CW pitch (CW modes only)"},
    {StageId::agc, "agc", true, "AGC", "automatic gain control, with a limiter below full scale"},
    {StageId::binaural, "binaural", true, "Binaural",
     "binaural CW: each pitch at its own place between the ears (stereo output)"},
};

constexpr StageValueRow kValues[] = {
    {StageValue::nb_level, StageId::nb, "nb-level", "", "N", "", NoiseBlanker::kMinLevel, NoiseBlanker::kMaxLevel,
     NoiseBlanker::kDefaultLevel, "its level: higher blanks smaller impulses",
     [](StageChain& c, int32_t v) { c.blanker().set_level(v); }},
    {StageValue::nr2_level, StageId::nr2, "nr2-level", "", "DB", "dB", SpectralNoiseReduction::kMinSuppressDb,
     SpectralNoiseReduction::kMaxSuppressDb, SpectralNoiseReduction::kDefaultSuppressDb, "its noise suppression",
     [](StageChain& c, int32_t v) { c.nr2().set_suppress_db(v); }},
    {StageValue::apf_gain, StageId::apf, "apf-gain", "", "DB", "dB", static_cast<int32_t>(PeakingFilter::kMinGainDb),
     static_cast<int32_t>(PeakingFilter::kMaxGainDb), static_cast<int32_t>(PeakingFilter::kDefaultGainDb),
     "its gain", [](StageChain& c, int32_t v) { c.apf().set_gain_db(v); }},
    {StageValue::apf_width, StageId::apf, "apf-width", "", "HZ", "Hz", static_cast<int32_t>(PeakingFilter::kMinWidthHz),
     static_cast<int32_t>(PeakingFilter::kMaxWidthHz), static_cast<int32_t>(PeakingFilter::kDefaultWidthHz),
     "its width", [](StageChain& c, int32_t v) { c.apf().set_width_hz(v); }},
    {StageValue::volume, StageId::count, "volume", "Vol", "DB", "dB", LevelControl::kMinVolumeDb,
     LevelControl::kMaxVolumeDb, LevelControl::kDefaultVolumeDb, "output volume (0: unchanged)",
     [](StageChain& c, int32_t v) { c.level().set_volume_db(v); }},
};

static_assert(std::size(kSwitches) == kStageIds, "one switch row per stage");
static_assert(std::size(kValues) == kStageValues, "one row per stage value");

}  // namespace

std::span<const StageSwitchRow> stage_switch_rows() { return kSwitches; }
std::span<const StageValueRow> stage_value_rows() { return kValues; }

const StageSwitchRow& switch_row(StageId id) { return kSwitches[static_cast<size_t>(id)]; }
const StageValueRow& value_row(StageValue id) { return kValues[static_cast<size_t>(id)]; }

void apply_stage_settings(const StageSettings& settings, StageChain& chain) {
    for (const StageValueRow& r : kValues) r.apply(chain, settings.get(r.id).value_or(r.fallback));
    chain.manual_notches().set_notches(settings.notches.data(), static_cast<int>(settings.notches.size()));
    for (const StageSwitchRow& r : kSwitches) chain.set_enabled(r.id, settings.enabled(r.id));
}


}  // namespace vortane
