#include "engine/lazy_library.h"

#include <gtest/gtest.h>

namespace kelvara::engine {
namespace {

TEST(LazyLibrary, OpensOnFirstUseAndHandsOutItsFunctions) {
  LazyLibrary math("libm.so.6");
  ASSERT_TRUE(math.load());
  EXPECT_TRUE(math.loadError().empty());
  auto* cosine = reinterpret_cast<double (*)(double)>(math.require("cos"));
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

TEST(LazyLibrary, AMissingLibrarySaysWhichAndStaysMissing) {
  LazyLibrary missing("libkelvara-no-such-library.so.0");
  EXPECT_FALSE(missing.load());
  EXPECT_NE(missing.loadError().find("libkelvara-no-such-library.so.0"), std::string::npos) << missing.loadError();
  EXPECT_FALSE(missing.load());
}

}  // namespace
}  // namespace kelvara::engine
