// Every allocation of the soak binary through operator new is counted, so that a run can show
// that the heap it uses stays flat.
#pragma once

#include <cstdint>

namespace zuduzer::soak {

struct HeapUse {
  int64_t bytes;   // live bytes asked for
  int64_t blocks;  // live allocations
};

HeapUse HeapNow();

}  // namespace zuduzer::soak
