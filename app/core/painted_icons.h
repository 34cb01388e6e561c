#pragma once

#include <cairomm/context.h>

namespace kelvara {

// The four pictorial symbols, painted into the box (0, 0)–(width, height) of `cr` in fixed
// colours, the same in light and dark. Each leaves the context's state as it found it.
void paintTomatoIcon(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);  // a pomodoro
void paintPotatoIcon(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);  // a todo
void paintBasketIcon(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);  // the warehouse
void paintCupIcon(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height);     // a break

}  // namespace kelvara
