// Shared main for every test executable: applies the TZ that CTest pinned before any thread starts.
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  tzset();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
