#include "engine/storage/DVESessionList.h"

#include <algorithm>

#include "platform/rtl/Encoding.h"

namespace dve {

TDVESessionList::~TDVESessionList() {
  for (;;) {
    TDVESession* last = nullptr;
    {
      std::lock_guard lock(FLock);
      if (FSessions.empty()) return;
      last = FSessions.back();
    }
    // The session takes itself out of the list while it goes.
    delete last;
    std::lock_guard lock(FLock);
    if (!FSessions.empty() && FSessions.back() == last) FSessions.pop_back();
  }
}

void TDVESessionList::AddSessionToList(TDVESession* session) {
  std::lock_guard lock(FLock);
  if (FSessions.empty()) session->FDefault = true;
  FSessions.push_back(session);
}

void TDVESessionList::RemoveSessionFromList(TDVESession* session) {
  std::lock_guard lock(FLock);
  FSessions.erase(std::remove(FSessions.begin(), FSessions.end(), session), FSessions.end());
}

int32_t TDVESessionList::Count() {
  std::lock_guard lock(FLock);
  return static_cast<int32_t>(FSessions.size());
}

TDVESession* TDVESessionList::GetSession(int32_t index) {
  std::lock_guard lock(FLock);
  if (index < 0 || index >= static_cast<int32_t>(FSessions.size())) return nullptr;
  return FSessions[static_cast<size_t>(index)];
}

TDVESession* TDVESessionList::FindSession(const std::string& sessionName) {
  std::lock_guard lock(FLock);
  if (sessionName.empty()) {
    for (TDVESession* s : FSessions)
      if (s->FDefault) return s;
    return nullptr;
  }
  const std::u16string wanted = platform::UpperCaseWide(platform::AnsiToWide(sessionName));
  for (TDVESession* s : FSessions)
    if (platform::UpperCaseWide(platform::AnsiToWide(s->FSessionName)) == wanted) return s;
  return nullptr;
}

TDVESession::TDVESession(TDVESessionList& list) : LList(&list) {
  list.AddSessionToList(this);
}

TDVESession::~TDVESession() {
  if (LList) LList->RemoveSessionFromList(this);
}

}  // namespace dve
