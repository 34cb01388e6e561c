#include "app/data/local/table_change_notifier.h"


#include "app/base/glib_scheduler.h"

namespace kelvara {
namespace {

struct Delivery {
  std::weak_ptr<TableChangeNotifier> notifier;
  TableSet tables;
};

}  // namespace

void TableChangeNotifier::post(TableSet tables) {
  // From the worker thread: the delivery runs on the main loop (postToMainLoop guards it).
  postToMainLoop(
      [delivery = Delivery{weak_from_this(), std::move(tables)}] {
        if (auto notifier = delivery.notifier.lock(); notifier && !notifier->_stopped) {
          notifier->_changes.emit(delivery.tables);
        }
      },
      PostPriority::normal);
}

}  // namespace kelvara

