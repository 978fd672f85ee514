#pragma once
// A change to a gateway, reported whole however it ends: every planned
// setting with its command and how far it got, the settings never sent
// named, and those among them that could cut the link. Commands that change
// a gateway run their work through runJournaled(), which prints the journal
// when the work fails, loses the link or is interrupted.
#include "options.h"
#include "settingjournal.h"

#include <QJsonArray>
#include <QString>
#include <functional>

namespace kr::cli {

QJsonArray journalJson(const kr::SettingJournal &journal);
QString journalText(const kr::SettingJournal &journal);

// Runs work. When it throws, the journal is printed first (in JSON, one
// document with "error" and "journal"), then the failure goes on to main.
int runJournaled(const Options &o, const kr::SettingJournal &journal, const std::function<int()> &work);

} // namespace kr::cli
