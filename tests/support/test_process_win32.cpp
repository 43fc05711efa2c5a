#include <windows.h>

#include <cstdlib>

#include "support/test_process.h"

namespace startoffset::testing {
void prepare_test_process() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  _set_abort_behavior(0, _WRITE_ABORT_MSG | _CALL_REPORTFAULT);
}
}  // namespace startoffset::testing
