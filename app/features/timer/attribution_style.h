#pragma once

#include <gtkmm/widget.h>

#include <initializer_list>

namespace kelvara {

// The attribution sheet's own style sheet on `widget`, with the given classes.
void styleAttribution(Gtk::Widget& widget, std::initializer_list<const char*> classes);

}  // namespace kelvara
