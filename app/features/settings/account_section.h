#pragma once

#include <memory>
#include <string>

#include "app/features/settings/settings_section.h"

namespace kelvara {

class ScreenContext;

// The account group's body: the account rows above the profile rows. It watches the account
// state and the profile itself, and stays built while the group is closed. `websiteUrl` empty:
// no log-in button.
std::unique_ptr<SectionBody> makeAccountBody(ScreenContext& context, std::string websiteUrl);

}  // namespace kelvara
