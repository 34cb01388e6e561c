#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/base/completion.h"
#include "app/base/task.h"

namespace kelvara {

// The answer of one sheet or dialog: whoever closes it calls finish() once (later calls do
// nothing), and the presenter's await resumes from the main loop with the value, or with none
// for a dismissal. Copies share one result.
template <typename R>
class ModalResult {
  struct State {
    Completion<std::optional<R>> completion;
    std::function<void()> onFinish;
    bool finished = false;
  };

 public:
  ModalResult() : _state(std::make_shared<State>()) {}

  void finish(std::optional<R> value = std::nullopt) const {
    if (_state->finished) return;
    _state->finished = true;
    _state->completion.setValue(std::move(value));
    if (auto onFinish = std::exchange(_state->onFinish, {})) onFinish();
  }
  bool finished() const { return _state->finished; }

  // For the hosts: takes the layer down when the result is given.
  void setOnFinish(std::function<void()> onFinish) const { _state->onFinish = std::move(onFinish); }

  auto operator co_await() const noexcept { return _state->completion.operator co_await(); }

 private:
  std::shared_ptr<State> _state;
};

}  // namespace kelvara
