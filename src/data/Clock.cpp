/*
 * Returns one SystemClock, created on the first call and shared by every later call.
 */
#include "Clock.h"

namespace dd {

const Clock& Clock::system() {
    static const SystemClock clock;
    return clock;
}

}  // namespace dd
