#pragma once

#include <gtkmm/box.h>

#include <memory>

namespace kelvara {

class ScreenContext;

// The leaderboard tab of the warehouse screen: the data's age and the refresh button, five
// window tabs and, per window, the ranked accounts, the distribution with the user's own place
// and the top countries. Watches leaderboardProvider (its first build fetches) and the strings.
class LeaderboardView final : public Gtk::Box {
 public:
  explicit LeaderboardView(ScreenContext& context);
  ~LeaderboardView() override;

  struct Parts;
  // The widgets, for tests.
  Parts& parts() { return *_parts; }

 private:
  std::unique_ptr<Parts> _parts;
};

}  // namespace kelvara
