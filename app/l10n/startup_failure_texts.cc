/*
 * Builds the seven texts of the start-up failure window for a failure reason, in Chinese when the
 * localization's locale name begins with "zh" and in English otherwise. english and chinese return
 * only the two texts that depend on the reason. startupFailureTexts wraps them with the heading,
 * the file label, the note that the file was left unchanged, the details label and the close
 * button, naming the program by the localization's title.
 */
#include "app/l10n/startup_failure_texts.h"

#include <string_view>

namespace kelvara {
namespace {

using Reason = StartupFailureReason;

// Only these two texts vary with the reason; the rest of the window's texts are the same for every
// reason.
struct CauseAndAdvice {
  std::string cause;
  std::string advice;
};

CauseAndAdvice english(Reason reason, const std::string& app) {
  // Each advice sentence ends with this tail, so the person is told to reopen the program after
  // acting.
  const std::string again = "then open " + app + " again.";
  // Shared by notADatabase and damaged: both advise moving the file aside and keeping it, never
  // deleting it.
  const std::string moveAway = "To start afresh, move the file to another folder (keep it: it may still hold your data), " + again;
  switch (reason) {
    case Reason::notADatabase:
      return {"The data file is not a database " + app + " can read: its beginning is damaged, or it is another "
              "kind of file.",
              moveAway};
    case Reason::damaged:
      return {"The data file is damaged: part of it is missing or cannot be read.", moveAway};
    case Reason::locked:
      return {"Another program is using the data file and kept it locked.",
              "Close the other program that has the file open, " + again};
    case Reason::diskFull:
      return {"The disk that holds the data file is full.", "Free some disk space, " + again};
    case Reason::noAccess:
      return {"The data file or its folder cannot be opened for reading and writing.",
              "Check that the folder exists and that you may read and write it and the file, " + again};
    case Reason::otherStoreFailure:
      return {"The data file could not be opened.", "Check the file and the folder that holds it, " + again};
    // otherFailure, and any value outside the listed cases, reaches the generic text after the
    // switch, which blames the start-up rather than the data file.
    case Reason::otherFailure:
      break;
  }
  return {"Something went wrong while " + app + " was starting.",
          "Open " + app + " again. If this happens every time, the details below tell what failed."};
}

// Mirrors english case by case, so a new reason needs a text in both functions.
CauseAndAdvice chinese(Reason reason, const std::string& app) {
  const std::string again = "然后重新打开" + app + "。";
  const std::string moveAway = "如需重新开始，请把这个文件移到别的文件夹（请保留它，其中可能还有你的数据），" + again;
  switch (reason) {
    case Reason::notADatabase:
      return {"数据文件不是" + app + "能读取的数据库：它的开头已损坏，或者它是另一种文件。", moveAway};
    case Reason::damaged:
      return {"数据文件已损坏：其中一部分缺失或无法读取。", moveAway};
    case Reason::locked:
      return {"另一个程序正在使用数据文件，并一直将它锁定。", "请关闭打开了这个文件的程序，" + again};
    case Reason::diskFull:
      return {"数据文件所在的磁盘已满。", "请释放一些磁盘空间，" + again};
    case Reason::noAccess:
      return {"无法以读写方式打开数据文件或它所在的文件夹。", "请确认该文件夹存在，并且你有权读写它和这个文件，" + again};
    case Reason::otherStoreFailure:
      return {"无法打开数据文件。", "请检查这个文件和它所在的文件夹，" + again};
    case Reason::otherFailure:
      break;
  }
  return {app + "启动时出错。", "请重新打开" + app + "。如果每次都这样，下面的详细信息说明了出错的地方。"};
}

}  // namespace

StartupFailureTexts startupFailureTexts(const AppLocalizations& strings, StartupFailureReason reason) {
  const std::string app = strings.appTitle();
  // Any locale name that starts with "zh", with or without a suffix, gets the Chinese texts.
  if (std::string_view(strings.localeName()).starts_with("zh")) {
    CauseAndAdvice texts = chinese(reason, app);
    // The braces fill StartupFailureTexts in declaration order: heading, cause, fileLabel,
    // leftAsItWas, advice, detailsLabel, close.
    return {app + "无法启动", std::move(texts.cause), "数据文件", "这个文件保持原样，没有被更改、移动或删除。",
            std::move(texts.advice), "详细信息", "关闭"};
  }
  // Every locale name that does not start with "zh" falls back to English.
  CauseAndAdvice texts = english(reason, app);
  return {app + " could not start", std::move(texts.cause), "Data file",
          "The file was left as it was: nothing in it was changed, moved or deleted.", std::move(texts.advice),
          "Details", "Close"};
}

}  // namespace kelvara
