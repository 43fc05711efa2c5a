// Prints the facts of the target, so a log from qemu or wine shows what ran.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>

TEST(SystemInfo, Print) {
#if defined(_WIN32)
  const char* system = "windows";
#else
  const char* system = "posix";
#endif
  std::printf("system %s, pointer bits %d, FLT_EVAL_METHOD %d, LDBL_MANT_DIG %d\n", system,
              static_cast<int>(sizeof(void*) * CHAR_BIT), static_cast<int>(FLT_EVAL_METHOD),
              LDBL_MANT_DIG);
  SUCCEED();
}
