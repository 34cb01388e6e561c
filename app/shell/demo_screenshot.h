#pragma once

#include <optional>
#include <string>

#include "app/base/task.h"

typedef struct _GtkWidget GtkWidget;

namespace kelvara {

// With KVR_SCREENSHOT_PATH set: after the shell's first frames, draws the shell to that PNG
// file at the pixel ratio of KVR_SCREENSHOT_DPR and ends the process (status 0 once written,
// 1 with a "screenshot: ..." line on standard error when it fails). Otherwise returns.
Task<void> maybeAutoScreenshot();

// The screenshot's pixel ratio from KVR_SCREENSHOT_DPR's text: a decimal number above 0;
// 1.5 when unset or anything else.
double screenshotPixelRatio(const std::optional<std::string>& text);

// `widget` over its window's background, drawn at `pixelRatio` (its allocation × the ratio,
// rounded up) and encoded as PNG; empty when it cannot be drawn or encoded.
std::string renderWidgetPng(GtkWidget* widget, double pixelRatio);

}  // namespace kelvara
