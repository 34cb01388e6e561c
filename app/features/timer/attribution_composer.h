#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/label.h>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "app/data/local/task_row.h"

namespace kelvara {

class ScreenContext;
class TagAutocompleteField;

// The chosen todos of the attribution sheet as chips, each with a note field behind its
// tagged title, in the order chosen; the hint while none is chosen. A note field, once made
// for a todo, lives as long as the composer, so its text comes back when the todo is chosen
// again. A todo chosen after the first frame gets its note focused after the next frame.
class AttributionComposer final : public Gtk::Box {
 public:
  struct Texts {
    std::string hint;
    std::string noteHint;
    std::string removeName;  // accessible name of a chip's close icon
  };
  AttributionComposer(ScreenContext& context, std::map<std::string, std::string> initialRemarks, Texts texts,
                      std::function<void(std::string)> onRemove);
  ~AttributionComposer() override;

  // The chosen todos that resolve, and the ids of all chosen ones: a todo counts as newly
  // chosen when its id was not chosen before, not when its row arrives late.
  void setTasks(const std::vector<TaskRow>& tasks, const std::vector<std::string>& chosenIds);
  // The text of every note field, untrimmed, chosen or not.
  std::map<std::string, std::string> remarks() const;
  // The note field of that todo, if the composer made one.
  Gtk::Entry* noteEntry(const std::string& id);

 private:
  struct Chip;
  Chip& _ensure(const TaskRow& task);

  ScreenContext& _context;
  std::map<std::string, std::string> _initialRemarks;
  Texts _texts;
  std::function<void(std::string)> _onRemove;
  Gtk::Label _hint;
  Gtk::Box _frame;
  Gtk::FlowBox _chips;
  std::map<std::string, std::unique_ptr<Chip>> _chipsById;
  std::vector<std::string> _shown;
  std::set<std::string> _chosenBefore;
  bool _ready = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The row that plants a todo from the attribution sheet: the tag field, "Add" (insensitive
// while busy) and a close icon that clears the field and cancels. Enter submits even while
// busy; submitting takes the text and clears the field before handing it on.
class AttributionAddTaskField final : public Gtk::Box {
 public:
  struct Texts {
    std::string hint;
    std::string action;
    std::string closeName;
  };
  AttributionAddTaskField(ScreenContext& context, Texts texts, std::function<void(std::string)> onSubmit,
                          std::function<void()> onCancel);
  ~AttributionAddTaskField() override;

  void setBusy(bool busy);
  // Puts back a text that could not be planted.
  void restoreText(const std::string& text);
  TagAutocompleteField& field() { return *_field; }

 private:
  void _submit();

  std::function<void(std::string)> _onSubmit;
  std::function<void()> _onCancel;
  std::unique_ptr<TagAutocompleteField> _field;
  Gtk::Button _add;
  Gtk::Button _close;
};

// A todo's tagged title for a label: tags in the theme's primary colour and semi-bold.
void setTaggedTitle(Gtk::Label& label, const std::vector<std::string>& tags, const std::string& title,
                    bool strikethrough = false, double scale = 1.0, const std::string& prefix = {});

}  // namespace kelvara
