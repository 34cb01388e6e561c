/*
 * Checks how a start-up error is classified and turned into the text of the failure screen. Errors
 * come either from DatabaseError values built with SQLite result codes or from a first statement
 * run through AppDatabase on prepared files. startupFailureOf turns each error and its path into a
 * StartupFailure, and startupFailureReasonOf names its reason. buildStartupFailureView then
 * renders it with the English or the Chinese strings, and the tests compare parts of each text.
 */
#include "app/shell/startup_failure.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/base/run_loop.h"
#include "app/data/local/app_database.h"
#include "app/data/local/database_error.h"
#include "app/l10n/app_localizations.h"
#include "tests/support/temp_dir.h"

namespace kelvara {
namespace {

using Reason = StartupFailureReason;

// Wraps a DatabaseError with the given message and SQLite result code in an exception_ptr, the
// same form start-up hands to startupFailureOf.
std::exception_ptr storeError(const std::string& message, int code) {
  return std::make_exception_ptr(DatabaseError(message, code));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(StartupFailureView, TheMessageFollowsWhatFailedInBothLanguages) {
  const std::string path = "/home/ann/.local/share/com.kelvara/kelvara_db.sqlite";
  struct Case {
    const char* name;
    std::exception_ptr error;
    Reason reason;
    const char* englishCause;  // a part of each text
    const char* englishAdvice;
    const char* chineseCause;
    const char* chineseAdvice;
  };
  // The reason follows the code. SQLITE_CORRUPT and its extended SQLITE_CORRUPT_INDEX both give
  // damaged, and BUSY and LOCKED give locked. READONLY_DIRECTORY and CANTOPEN give noAccess, an
  // I/O error and code 0 give otherStoreFailure, and a non-DatabaseError gives otherFailure.
  // Within noAccess the advice still differs by code: it points to permissions for the read-only
  // directory and to the folder's existence for the failed open.
  const std::vector<Case> cases{
      {"text file", storeError("file is not a database", SQLITE_NOTADB), Reason::notADatabase,
       "is not a database Kelvara can read", "move the file to another folder", "不是凯瓦拉能读取的数据库",
       "把这个文件移到别的文件夹"},
      {"cut in half", storeError("database disk image is malformed", SQLITE_CORRUPT), Reason::damaged,
       "is damaged", "move the file to another folder", "已损坏", "把这个文件移到别的文件夹"},
      {"damaged index", storeError("database disk image is malformed", SQLITE_CORRUPT_INDEX), Reason::damaged,
       "is damaged", "move the file to another folder", "已损坏", "把这个文件移到别的文件夹"},
      {"held by another program", storeError("database is locked", SQLITE_BUSY), Reason::locked,
       "Another program is using the data file", "Close the other program", "另一个程序正在使用数据文件",
       "请关闭打开了这个文件的程序"},
      {"locked in a shared cache", storeError("database table is locked", SQLITE_LOCKED), Reason::locked,
       "Another program is using the data file", "Close the other program", "另一个程序正在使用数据文件",
       "请关闭打开了这个文件的程序"},
      {"full disk", storeError("database or disk is full", SQLITE_FULL), Reason::diskFull, "disk that holds the data file is full",
       "Free some disk space", "磁盘已满", "请释放一些磁盘空间"},
      {"no permission", storeError("attempt to write a readonly database", SQLITE_READONLY_DIRECTORY),
       Reason::noAccess, "cannot be opened for reading and writing", "you may read and write", "无法以读写方式打开",
       "你有权读写"},
      {"folder missing", storeError("Cannot open the database file x: unable to open database file", SQLITE_CANTOPEN),
       Reason::noAccess, "cannot be opened for reading and writing", "Check that the folder exists", "无法以读写方式打开",
       "请确认该文件夹存在"},
      {"input/output error", storeError("disk I/O error", SQLITE_IOERR_READ), Reason::otherStoreFailure,
       "could not be opened", "Check the file and the folder", "无法打开数据文件", "请检查这个文件和它所在的文件夹"},
      {"the store's own refusal",
       storeError("Cannot create the application-support directory /x: Not a directory", 0),
       Reason::otherStoreFailure, "could not be opened", "Check the file and the folder", "无法打开数据文件",
       "请检查这个文件和它所在的文件夹"},
      {"not the store", std::make_exception_ptr(std::runtime_error("no window manager")), Reason::otherFailure,
       "Something went wrong while Kelvara was starting", "the details below tell what failed", "凯瓦拉启动时出错",
       "下面的详细信息说明了出错的地方"},
  };
  // Loaded once; every case is rendered in both languages.
  const auto en = appStringsFor("en");
  const auto zh = appStringsFor("zh");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StartupFailure failure = startupFailureOf(c.error, path);
    EXPECT_EQ(startupFailureReasonOf(failure), c.reason);
    // Every reason but otherFailure comes from the store, and only those views name the data file
    // and say it was left as it was.
    const bool store = c.reason != Reason::otherFailure;

    const StartupFailureView english = buildStartupFailureView(failure, *en);
    EXPECT_EQ(english.title, "Kelvara could not start");
    EXPECT_EQ(english.heading, "Kelvara could not start");
    EXPECT_TRUE(contains(english.cause, c.englishCause)) << english.cause;
    EXPECT_TRUE(contains(english.advice, c.englishAdvice)) << english.advice;
    // Details are the failure's own detail text, never empty, and the same in both languages.
    EXPECT_EQ(english.details, failure.detail);
    EXPECT_FALSE(english.details.empty());
    EXPECT_EQ(english.detailsLabel, "Details");
    EXPECT_EQ(english.closeLabel, "Close");
    EXPECT_EQ(english.filePath, store ? std::optional(path) : std::nullopt);
    EXPECT_EQ(english.fileLabel, store ? std::optional<std::string>("Data file") : std::nullopt);
    EXPECT_EQ(english.leftAsItWas.has_value(), store);
    if (store) {
      EXPECT_TRUE(contains(*english.leftAsItWas, "left as it was")) << *english.leftAsItWas;
    }

    const StartupFailureView chinese = buildStartupFailureView(failure, *zh);
    EXPECT_EQ(chinese.heading, "凯瓦拉无法启动");
    EXPECT_TRUE(contains(chinese.cause, c.chineseCause)) << chinese.cause;
    EXPECT_TRUE(contains(chinese.advice, c.chineseAdvice)) << chinese.advice;
    EXPECT_EQ(chinese.details, failure.detail) << "the error's own text is as logged";
    EXPECT_EQ(chinese.closeLabel, "关闭");
    // The path is not translated.
    EXPECT_EQ(chinese.filePath, english.filePath);
    EXPECT_EQ(chinese.fileLabel, store ? std::optional<std::string>("数据文件") : std::nullopt);
    if (store) {
      EXPECT_TRUE(contains(*chinese.leftAsItWas, "保持原样")) << *chinese.leftAsItWas;
    }
  }
}

// What the store raises to its first statement on the file at `path`.
std::exception_ptr firstStatementError(const std::string& path) {
  AppDatabase db(path);
  // The error is kept, not rethrown, so db.close() runs on every path; the result is null if the
  // statement succeeds, which the caller's ASSERT_TRUE catches.
  std::exception_ptr error;
  try {
    runUntilComplete(db.execute("SELECT 1"));
  } catch (...) {
    error = std::current_exception();
  }
  db.close();
  return error;
}

// The store's real refusals, read as start-up meets them: at its first statement on the file.
TEST(StartupFailureView, TheStoresOwnErrorsAreRecognised) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: the file's folder is missing
    Reason reason;
  };
  const std::vector<Case> cases{
      {"text", "this is not a database, just some text that fills a page", Reason::notADatabase},
      {"damaged header", std::string("SQLite format 3") + std::string(4096, '\x7f'), Reason::notADatabase},
      {"missing folder", std::nullopt, Reason::noAccess},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without content the path runs through folders that do not exist, which the store refuses as
    // noAccess; otherwise each case writes its own file named after the case.
    const std::string path = c.content ? dir.file(c.name) : dir.file("no/such/folder/kelvara_db.sqlite");
    if (c.content) dir.write(c.name, *c.content);
    const std::exception_ptr error = firstStatementError(path);
    ASSERT_TRUE(error);
    EXPECT_EQ(startupFailureReasonOf(startupFailureOf(error, path)), c.reason);
  }
}

}  // namespace
}  // namespace kelvara
