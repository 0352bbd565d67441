// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/stage_options.h"

namespace vortane {

// Hands each value to its own setter, then the notches, then the switches, whose array index is
// cast to StageId and so must follow that enum's numbering.
void apply_stage_settings(const StageSettings& settings, StageChain& chain) {
    for (const StageValueSetting& v : settings.values) v.set(chain, v.value);
    chain.manual_notches().set_notches(settings.notches.data(), static_cast<int>(settings.notches.size()));
    for (size_t i = 0; i < settings.on.size(); ++i) chain.set_enabled(static_cast<StageId>(i), settings.on[i]);
}

}  // namespace vortane
