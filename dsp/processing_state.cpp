/*
 * Gives window and audio callback the same settings object.
 */
#include "processing_state.h"

namespace vortane {

ProcessingState& processing_state() {
    // Built on first call, once even if threads race.
    static ProcessingState state;
    return state;
}

}  // namespace vortane
