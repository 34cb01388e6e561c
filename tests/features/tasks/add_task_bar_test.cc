#include "app/features/tasks/add_task_bar.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>

#include "app/data/local/database_provider.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/repositories/task_list_providers.h"
#include "app/features/settings/settings_screen.h"
#include "app/l10n/app_localizations.h"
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

// The Preferences page comes with its own toolbar (title and close cross) and no header of the
// navigator above it; its cross and Escape both leave it.
TEST_F(AddTaskBarTest, SettingsButtonPushesThePreferencesPageUnderOneToolbar) {
  struct Case {
    const char* locale;
    const char* title;
    const char* settings;
    bool leaveByEscape;
  };
  const Case cases[] = {{"en", "Preferences", "Settings", false}, {"zh", "偏好设置", "设置", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    useLanguage(c.locale);
    pump();
    bar = std::make_unique<AddTaskBar>(context());
    page.pack_start(*bar, Gtk::PACK_SHRINK);
    page.show_all();
    EXPECT_EQ(bar->settingsButton().get_tooltip_text(), c.settings);
    bar->settingsButton().clicked();
    pump();
    ASSERT_EQ(navigator().depth(), 1u);
    EXPECT_NE(dynamic_cast<SettingsScreen*>(navigator().topPage()), nullptr);
    auto* title = findLabel(c.title);
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(waitUntil([&] { return title->get_is_drawable() && title->get_allocated_height() > 1; }));
    auto image = screenshot(std::string("preferences_toolbar_") + c.locale);

    // One toolbar: the only icon-only buttons drawn above the groups are the close cross.
    auto iconButtons = collect(window(), [](Gtk::Widget& w) {
      auto* button = dynamic_cast<Gtk::Button*>(&w);
      return button && button->get_is_drawable() && button->get_label().empty() && button->get_image();
    });
    ASSERT_EQ(iconButtons.size(), 1u);
    EXPECT_EQ(iconButtons[0]->get_name(), "settings-close");
    EXPECT_EQ(iconButtons[0]->get_accessible()->get_name(), appStringsFor(c.locale)->close());
    EXPECT_EQ(findByName("navigator-header"), nullptr);
    // The toolbar is the window's top row: the title's line starts near the top edge.
    int x = 0, y = 0;
    ASSERT_TRUE(title->translate_coordinates(window(), 0, 0, x, y));
    EXPECT_LT(y, 24);
    // The cross is painted at the top right, in the window's first rows.
    ASSERT_TRUE(iconButtons[0]->translate_coordinates(window(), 0, 0, x, y));
    EXPECT_GT(x, kWidth - 64);
    EXPECT_LT(y, 16);
    const Color background = pixel(image, kWidth / 2, 1);
    bool painted = false;
    for (int dy = 0; dy < iconButtons[0]->get_allocated_height(); ++dy) {
      for (int dx = 0; dx < iconButtons[0]->get_allocated_width(); ++dx) painted |= pixel(image, x + dx, y + dy) != background;
    }
    EXPECT_TRUE(painted);

    if (c.leaveByEscape) {
      pressKey(GDK_KEY_Escape);
    } else {
      click(*iconButtons[0]);
    }
    pump();
    EXPECT_EQ(navigator().depth(), 0u);
    page.remove(*bar);
  }
}

// The shell keeps the bar while the Preferences page switches the language over it.
TEST_F(AddTaskBarTest, ItsTextsFollowALanguageChange) {
  for (const char* locale : {"zh", "en"}) {
    SCOPED_TRACE(locale);
    useLanguage(locale);
    pump();
    const auto strings = appStringsFor(locale);
    EXPECT_EQ(bar->field().get_placeholder_text(), strings->addTaskHint());
    EXPECT_EQ(bar->settingsButton().get_tooltip_text(), strings->settingsTooltip());
    EXPECT_EQ(bar->settingsButton().get_accessible()->get_name(), strings->settingsTooltip());
  }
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

// Another program holds the file's write lock while two lines are typed in a row. Each fails
// after the store's wait for the lock and neither is lost: the first comes back into the empty
// field, the second waits behind it (the field holds the first) and comes back once the first
// is planted; each message names its own todo.
TEST_F(AddTaskBarTest, TwoLinesThatFailInARowBothComeBack) {
  const std::string path = container().read(dbProvider)->path();
  auto holder = std::make_unique<Connection>(path);
  holder->execute("BEGIN IMMEDIATE");
  enter("Buy milk");
  enter("#home Call mum");
  // The store waits some seconds for the lock before each line fails.
  ASSERT_TRUE(waitUntil([&] { return bar->field().text() == "Buy milk"; }, std::chrono::seconds(60)));
  EXPECT_NE(messageBar().text().find("“Buy milk” was not planted: "), std::string::npos) << messageBar().text();
  ASSERT_TRUE(waitUntil([&] { return messageBar().text().find("Call mum") != std::string::npos; },
                        std::chrono::seconds(60)))
      << messageBar().text();
  EXPECT_EQ(bar->field().text(), "Buy milk");
  EXPECT_NE(messageBar().text().find("“#home Call mum” was not planted: "), std::string::npos) << messageBar().text();
  EXPECT_NE(messageBar().text().find("locked"), std::string::npos) << messageBar().text();
  EXPECT_NE(messageBar().text().find("comes back once the field is empty"), std::string::npos);

  holder->execute("ROLLBACK");
  holder.reset();
  EXPECT_TRUE(stored().empty());
  pressKey(GDK_KEY_Return);  // the first line, planted now
  ASSERT_TRUE(waitUntil([&] { return bar->field().text() == "#home Call mum"; })) << bar->field().text();
  pressKey(GDK_KEY_Return);
  ASSERT_TRUE(waitUntil([&] { return stored().size() == 2; }));
  std::vector<std::string> titles;
  for (const TaskRow& row : stored()) titles.push_back(row.title);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Buy milk", "Call mum"}));
  EXPECT_EQ(bar->field().text(), "");
}

}  // namespace
}  // namespace kelvara::testing
