#pragma once

#include <windows.h>

#include "MessageMap.h"

// Base of every class that has a message map.
class CCmdTarget {
 public:
  CCmdTarget() = default;
  virtual ~CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // The message map of the object's most derived class.
  virtual const MessageMap* GetMessageMap() const;

  // The first row for the message, searching this class's map and then its bases' maps; null
  // when none handles it. `code` and `id` count for WM_COMMAND and WM_NOTIFY only.
  const MessageMapEntry* FindMessageEntry(UINT message, UINT code, UINT id) const;

  // This class's own map, for the maps of derived classes to chain to.
  static constexpr const MessageMap* ClassMessageMap() { return &kMessageMap; }

 private:
  static const MessageMap kMessageMap;  // empty: the end of every chain
};
