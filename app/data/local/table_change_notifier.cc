#include "app/data/local/table_change_notifier.h"

#include <glib.h>

#include "app/base/log.h"

namespace kelvara {
namespace {

struct Delivery {
  std::weak_ptr<TableChangeNotifier> notifier;
  TableSet tables;
};

}  // namespace

void TableChangeNotifier::post(TableSet tables) {
  auto* delivery = new Delivery{weak_from_this(), std::move(tables)};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* delivery = static_cast<Delivery*>(data);
        if (auto notifier = delivery->notifier.lock(); notifier && !notifier->_stopped) {
          runGuarded("table change", [&] { notifier->_changes.emit(delivery->tables); });
        }
        return G_SOURCE_REMOVE;
      },
      delivery, [](gpointer data) { delete static_cast<Delivery*>(data); });
}

}  // namespace kelvara

