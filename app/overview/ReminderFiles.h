// The reminder files the background program reads: one new file per call,
// of one kind, in the data folder's "background" folder (0700), each file
// written whole (0600) or not at all, never through a link.
#pragma once

#include <string>
#include <vector>

#include "app/system/MainWindowServices.h"
#include "data/ReminderFormat.h"
#include "platform/os/AtomicFile.h"

namespace dovra::overview {

// Writes the file of the kind ("strt", "todo", "docs", "peop", "book",
// "plan", "medc"; any other writes nothing). vps_lang is the language of
// line F and of the web-info date; vps_inhvco line X ("yes" while the
// program runs, "no" at its close). A data folder that cannot hold the
// folder writes nothing; a failing write raises EInOutError and leaves the
// earlier files as they were.
void background_export_details(TMainWindowServices& w, const std::u16string& vps_input, const std::u16string& vps_lang,
                               const std::u16string& vps_inhvco);

// The lines of a file without writing it (the stamp is the one given).
std::vector<std::u16string> ReminderLines(TMainWindowServices& w, reminder::Kind kind, const std::u16string& stamp,
                                          const std::u16string& lang, const std::u16string& inhvco);

// The write steps' hook, for tests that stop a write inside it.
void SetReminderWriteHook(platform::AtomicWriteHook hook);

}  // namespace dovra::overview
