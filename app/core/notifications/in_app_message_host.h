#pragma once

#include <vector>

#include "app/base/time.h"
#include "app/core/tagged_title.h"

namespace kelvara {

// The root view's area for short in-app messages (the foreground reminder mode).
class InAppMessageHost {
 public:
  virtual ~InAppMessageHost() = default;
  // True while the host's view is in place and can show a message.
  virtual bool isMounted() const = 0;
  // Shows one line made of `runs` for `duration`, cut with an ellipsis when it is too long.
  // Plain runs take the theme's medium body text style; tag runs that style with the theme's
  // primary colour (a fixed blue without a theme) and weight kTagFontWeight. The texts are
  // shown as they are, never read as markup.
  virtual void showMessage(const std::vector<TitleRun>& runs, Micros duration) = 0;
};

// Where the notification service finds the host: the root view mounts itself here when its
// message area exists and unmounts when it goes away.
class InAppMessageKey {
 public:
  void mount(InAppMessageHost& host) { _host = &host; }
  // Only the host that is mounted can unmount itself; a newer host stays.
  void unmount(InAppMessageHost& host) {
    if (_host == &host) _host = nullptr;
  }
  InAppMessageHost* currentHost() const { return _host; }

 private:
  InAppMessageHost* _host = nullptr;
};

}  // namespace kelvara
