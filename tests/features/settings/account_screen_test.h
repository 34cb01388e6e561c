#pragma once

#include <string>
#include <vector>

#include "tests/support/screen_fixture.h"

namespace kelvara {
class ProfileRepository;
}

namespace kelvara::testing {

// The settings screen in the test window, with probes for its account group.
class AccountScreenTest : public ScreenTest {
 public:
  void TearDown() override;

  void english();
  void openScreen();
  void openAccountGroup();
  bool shown(const std::string& name);
  // The texts of the labels below `name` that are shown, in order.
  std::vector<std::string> texts(const std::string& name);
  // The deletion dialog's "Delete account" button; none unless exactly one is there.
  Gtk::Button* confirmDeletionButton();
  ProfileRepository& profiles();
};

}  // namespace kelvara::testing
