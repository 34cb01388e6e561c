#include "app/features/tasks/add_task_bar.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include "app/data/repositories/task_list_providers.h"
#include "app/features/settings/settings_screen.h"
#include "tests/support/screen_fixture.h"

namespace kelvara::testing {
namespace {

class AddTaskBarTest : public ScreenTest {
 protected:
  void SetUp() override {
    useLanguage("en");
    bar = std::make_unique<AddTaskBar>(context());
    page.pack_start(*bar, Gtk::PACK_SHRINK);
    mount(page);
  }

  std::vector<TaskRow> stored() {
    settle();
    return await(tasks().getAllActive());
  }
  void enter(const std::string& text) {
    focus(bar->field());
    typeText(text);
    pressKey(GDK_KEY_Return);
  }

  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<AddTaskBar> bar;
};

TEST_F(AddTaskBarTest, SettingsButtonPushesAPageAndBackPopsIt) {
  EXPECT_EQ(bar->settingsButton().get_tooltip_text(), "Settings");
  EXPECT_EQ(bar->field().get_placeholder_text(), "Plant a todo, press Enter to add");
  bar->settingsButton().clicked();
  EXPECT_EQ(navigator().depth(), 1u);
  EXPECT_NE(dynamic_cast<SettingsScreen*>(navigator().topPage()), nullptr);
  auto backs = collect(window(), [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == "Back" && w.get_is_drawable();
  });
  ASSERT_EQ(backs.size(), 1u);
  dynamic_cast<Gtk::Button*>(backs[0])->clicked();
  pump();
  EXPECT_EQ(navigator().depth(), 0u);
}

TEST_F(AddTaskBarTest, BlanksStayAndPlantNothing) {
  enter("   ");
  EXPECT_EQ(bar->field().text(), "   ");
  EXPECT_TRUE(stored().empty());
}

TEST_F(AddTaskBarTest, ALineWithATagIsPlantedWithItsTag) {
  enter("#work Call mum");
  EXPECT_EQ(bar->field().text(), "");
  const auto rows = stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "Call mum");
  EXPECT_EQ(rows[0].tags, std::optional<std::string>("work"));
}

TEST_F(AddTaskBarTest, EnterWithSuggestionsShowingCompletesInsteadOfPlanting) {
  await(tasks().create("#work Old one"));
  ASSERT_TRUE(waitUntil([&] { return container().read(knownTagsProvider) == std::vector<std::string>{"work"}; }));
  enter("#wo");
  EXPECT_EQ(bar->field().text(), "#work ");
  EXPECT_EQ(stored().size(), 1u);
}

TEST_F(AddTaskBarTest, AFailedPlantPutsTheLineBackAndSaysWhy) {
  failTaskInserts();
  enter("Buy milk");
  ASSERT_TRUE(waitUntil([&] { return bar->field().text() == "Buy milk"; }));
  EXPECT_TRUE(messageBar().showing());
  EXPECT_NE(messageBar().text().find("the disk refused the write"), std::string::npos) << messageBar().text();
  EXPECT_TRUE(stored().empty());
}

}  // namespace
}  // namespace kelvara::testing
