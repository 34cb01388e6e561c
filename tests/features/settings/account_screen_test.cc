/*
 * Helpers for account screen tests, built on `ScreenTest`. `openScreen` pushes the settings screen
 * and waits until its preferences page is mapped, and `openAccountGroup` then expands the account
 * group until its row shows. The query helpers look widgets up by GTK name.
 * `confirmDeletionButton` matches an English label, so it needs `english()` first.
 */
#include "tests/features/settings/account_screen_test.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>

#include "app/data/repositories/profile_repository.h"
#include "app/data/repositories/repository_providers.h"
#include "app/features/settings/settings_screen.h"

namespace kelvara::testing {

void AccountScreenTest::TearDown() {
  // Pending work is settled while this fixture still exists, before the base class tears down.
  settle();
  ScreenTest::TearDown();
}

void AccountScreenTest::english() {
  changeSettings([](AppSettings s) {
    s.locale = "en";
    return s;
  });
}

void AccountScreenTest::openScreen() {
  navigator().push(std::make_unique<SettingsScreen>(context()));
  pump();
  ASSERT_TRUE(waitUntil([&] {
    auto* page = findByName("settings-preferences");
    return page && page->get_mapped();
  }));
}

void AccountScreenTest::openAccountGroup() {
  auto* header = find<Gtk::Button>("settings-group-account-header");
  ASSERT_NE(header, nullptr);
  click(*header);
  ASSERT_TRUE(waitUntil([&] { return shown("account-row"); }));
}

// Being visible is not enough on its own: a visible widget inside an unmapped parent is not on
// screen, so mapping is checked as well.
bool AccountScreenTest::shown(const std::string& name) {
  Gtk::Widget* widget = findByName(name);
  return widget && widget->is_visible() && widget->get_mapped();
}

// Collects visible labels under the named widget and skips empty ones. A missing root gives an
// empty list.
std::vector<std::string> AccountScreenTest::texts(const std::string& name) {
  std::vector<std::string> found;
  Gtk::Widget* root = findByName(name);
  if (!root) return found;
  for (Gtk::Widget* w : collect(*root, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Label*>(&w) && w.is_visible(); }))
    if (auto* label = dynamic_cast<Gtk::Label*>(w); label && !label->get_text().empty()) found.push_back(label->get_text());
  return found;
}

Gtk::Button* AccountScreenTest::confirmDeletionButton() {
  const std::vector<Gtk::Widget*> found = collect(overlay(), [](Gtk::Widget& w) {
    auto* b = dynamic_cast<Gtk::Button*>(&w);
    return b && b->get_label() == "Delete account";
  });
  // Returns null unless exactly one button in the overlay has this label, so both no match and a
  // duplicate fail.
  return found.size() == 1 ? static_cast<Gtk::Button*>(found.front()) : nullptr;
}

ProfileRepository& AccountScreenTest::profiles() { return *container().read(profileRepoProvider); }

}  // namespace kelvara::testing
