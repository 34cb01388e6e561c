#pragma once

// The fixed texts of the user interface, one row per text: (member, English, Chinese).
// AppLocalizations declares one getter per row; the English and Chinese implementations
// return the matching column. Texts are UTF-8; full-width punctuation, the middle dot,
// the ellipsis and the plain comma in attributionNeedSelect's Chinese text are intended.
// `delete` is a C++ keyword, so that getter is named delete_.
#define KELVARA_LOCALIZED_TEXTS(X) \
  /* Application, main shell, todo tab and quick add */ \
  X(appTitle, "Kelvara", "凯瓦拉") \
  X(tabPotato, "Todo", "土豆") \
  X(tabTomato, "Tomato", "番茄") \
  X(tabWarehouse, "Warehouse", "仓库") \
  X(settingsTooltip, "Settings", "设置") \
  X(addTaskHint, "Plant a todo, press Enter to add", "埋一个土豆，回车添加") \
  X(widgetQuickAddHint, "Plant a new todo…", "埋一个新土豆…") \
  /* Todo edit sheet, schedule sheet and reminder choices */ \
  X(plantPotato, "Plant a todo", "埋一个土豆") \
  X(plantSubPotato, "Plant a sub-todo", "埋一个小土豆") \
  X(editPotato, "Edit todo", "编辑土豆") \
  X(potatoNameHint, "Todo name", "土豆名称") \
  X(notesOptional, "Notes", "备注") \
  X(estimatedPomodoros, "Estimated tomatoes", "预计番茄数") \
  X(scheduleLabel, "Schedule", "截止时间") \
  X(scheduleModeOneOff, "One-off", "一次性") \
  X(scheduleModeRepeat, "Repeating", "重复") \
  X(confirmCap, "OK", "确定") \
  X(plant, "Plant", "埋下") \
  X(save, "Save", "保存") \
  X(notSet, "Not set", "未设置") \
  X(reminderTime, "Reminder time", "提醒时间") \
  X(noReminder, "No reminder", "不提醒") \
  X(reminderMinutes0, "At deadline", "到点提醒") \
  X(reminderMinutes15, "15 min before", "提前 15 分钟") \
  X(reminderMinutes30, "30 min before", "提前 30 分钟") \
  X(reminderMinutes60, "1 hr before", "提前 1 小时") \
  X(reminderMinutes120, "2 hr before", "提前 2 小时") \
  X(reminderDaysSameDay, "Same day", "当天") \
  X(reminderDaysOneDay, "1 day before", "前一天") \
  X(reminderDaysOneWeek, "1 week before", "提前一周") \
  X(reminderDaysCustom, "Custom…", "自定义…") \
  /* Timer tab and attribution sheet */ \
  X(start, "Start", "开始") \
  X(pause, "Pause", "暂停") \
  X(resumeAction, "Resume", "继续") \
  X(cancelPomodoro, "Cancel pomodoro", "取消番茄") \
  X(cancelRest, "Cancel rest", "取消休息") \
  X(attributionNeedSelect, "Pick the todo this tomato belongs to, or tap \"No todo\".", "请先选择这个番茄归属的土豆,或点「不属于任何土豆」") \
  /* Settings and about screens */ \
  X(preferencesTitle, "Preferences", "偏好设置") \
  X(sectionAccount, "Account", "账号") \
  X(sectionInterfaceDisplay, "Interface & Display", "界面和显示") \
  X(sectionPomodoroEndReminder, "Pomodoro end reminder", "番茄钟结束提醒") \
  X(sectionDeadlineReminder, "Todo deadline reminder", "土豆 Deadline 提醒") \
  X(moreSettingsSection, "More settings", "更多设置") \
  X(language, "Language", "语言") \
  X(langZh, "简体中文", "简体中文") \
  X(langEn, "English", "English") \
  X(theme, "Theme", "主题") \
  X(themeSystem, "System", "跟随系统") \
  X(themeLight, "Light", "浅色") \
  X(themeDark, "Dark", "深色") \
  X(use12Hour, "12-hour clock", "12 小时制") \
  X(autostart, "Launch at startup", "开机启动") \
  X(notifyModeLabel, "Alert style", "提醒方式") \
  X(forceFocusLabel, "Lock focus when alert fires", "番茄/休息结束时强制弹窗") \
  X(forceFocusSub, "Window stays on top until you respond", "弹窗存在期间切到别的窗口会被自动拉回") \
  X(defaultReminderTimeLabel, "Default reminder time", "默认提醒时间") \
  X(timeReminderLabel, "Default reminder for timed deadlines", "定时 Deadline 默认提醒") \
  X(dateOnlyReminderLabel, "Default reminder for all-day deadlines", "整日 Deadline 默认提醒") \
  X(workDuration, "Work duration", "番茄时长") \
  X(breakDuration, "Break duration", "休息时长") \
  X(longBreakDuration, "Long break duration", "长休息时长") \
  X(longBreakInterval, "Long break every", "长休息间隔") \
  X(minutesUnit, "min", "分钟") \
  X(pomodorosUnit, "pomodoros", "个番茄") \
  X(workBellPicker, "Work bell timbre", "番茄完成铃声 · 音色") \
  X(breakBellPicker, "Break bell timbre", "休息完成铃声 · 音色") \
  X(settingsAbout, "About", "关于") \
  X(updateAvailableTitle, "New version available", "发现新版本") \
  X(updateDownload, "Download", "下载") \
  /* Warehouse tab */ \
  X(myWarehouse, "My Warehouse", "我的仓库") \
  X(today, "Today", "今天") \
  X(allTimeTotalPomodoros, "Total pomodoros", "总番茄数") \
  X(allTimeTotalTasks, "Total todos", "总土豆数") \
  X(viewDetailedRecords, "View detailed records", "查看详细记录") \
  X(noRecords, "No records yet", "暂无记录") \
  X(noPotatoRankingRecords, "No todos harvested yet", "这段时间还没有收获土豆") \
  X(tagDonutTitle, "Tag distribution", "土豆标签分布") \
  X(untagged, "No tag", "无标签") \
  X(customRangePickHint, "Pick date range", "选择起止日期") \
  X(customRangePickAction, "Pick", "选择") \
  X(customGrainPickPrompt, "Pick how you want to slice the custom range:", "选择你想看的自定义粒度：") \
  X(customGrainDay, "Day", "日") \
  X(customGrainMonth, "Month", "月") \
  X(customGrainYear, "Year", "年") \
  X(customGrainDayHint, "Pick start & end date", "按起止日期") \
  X(customGrainMonthHint, "Pick start & end month", "按起止月份") \
  X(customGrainYearHint, "Pick start & end year", "按起止年份") \
  /* Pomodoro detail dialog */ \
  X(pomodoroDetailTitle, "Pomodoro details", "番茄详情") \
  X(typeLabel, "Type", "类型") \
  X(sessionTypeWork, "Focus", "专注") \
  X(sessionTypeBreak, "Break", "休息") \
  X(statusLabel, "Status", "状态") \
  X(sessionStatusCompleted, "Completed", "已完成") \
  X(sessionStatusAbandoned, "Abandoned", "已放弃") \
  X(timeLabel, "Time", "时刻") \
  X(durationLabel, "Duration", "时长") \
  X(attributedPotatoLabel, "Attributed todo", "归属土豆") \
  X(noAttribution, "No attributed todo", "无归属土豆") \
  X(noteLabel, "Note", "备注") \
  X(noNote, "No note", "无备注") \
  X(editNoteTitle, "Edit note", "编辑备注") \
  /* Leaderboard */ \
  X(leaderboardTabTitle, "Leaderboard", "番茄排行榜") \
  X(leaderboardRefreshHint, "Refreshes hourly · tap to refresh now", "排行榜每小时刷新一次，点这里立即刷新") \
  X(leaderboardTopCountries, "Top 3 countries (per-capita)", "Top3 国家（按人均）") \
  /* Common buttons */ \
  X(cancel, "Cancel", "取消") \
  X(confirm, "Confirm", "确定") \
  X(close, "Close", "关闭") \
  X(delete_, "Delete", "删除")
